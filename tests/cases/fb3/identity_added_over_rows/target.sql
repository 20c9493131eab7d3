create table t (a integer);
insert into t (a) values (1);
insert into t (a) values (2);
