create table keep (id integer not null primary key);
insert into keep values (1);
