create table t1 (a integer);
