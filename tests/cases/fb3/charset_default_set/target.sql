create table t1 (a varchar(10));
insert into t1 values ('x');
