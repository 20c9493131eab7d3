alter database set linger to 30;
create table t1 (a integer);
