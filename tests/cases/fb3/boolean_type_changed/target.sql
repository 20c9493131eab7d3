create table t (a integer, b integer, c boolean);
insert into t values (1, 1, true);
