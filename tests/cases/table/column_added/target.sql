create table t (a integer, c integer);
insert into t values (1, 3);
