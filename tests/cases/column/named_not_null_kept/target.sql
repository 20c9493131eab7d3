create table t (id integer not null primary key, f01 integer not null, f02 integer constraint f02_old not null, f03 integer);
insert into t values (1, 2, 3, 4);
commit;
