create table keep (id integer);
insert into keep values (1);
