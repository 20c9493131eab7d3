create table other (id integer not null primary key);
insert into other values (1);
insert into other values (2);
commit;
