create table t (id integer not null primary key, f03 integer constraint f03_nn not null, f04 integer constraint f04_nn not null);
insert into t values (1, 3, 4);
commit;
