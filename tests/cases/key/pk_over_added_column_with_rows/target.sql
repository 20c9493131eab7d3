create table T (ID integer not null);
insert into T values (1);
commit;
