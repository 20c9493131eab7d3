create table t1 (a integer);
insert into t1 values (1);
