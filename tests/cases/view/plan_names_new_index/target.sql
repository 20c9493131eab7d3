create table t (id integer, a integer);
insert into t values (1, 2);
