create table t (id integer);
insert into t (id) values (1);
