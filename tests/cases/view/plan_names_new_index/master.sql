create table t (id integer, a integer);
create index t_a on t (a);
create view v as select id from t where a > 0 plan (t index (t_a));
insert into t values (1, 2);
