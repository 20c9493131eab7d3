create table t1 (a integer, b integer);
create view v_pos (a, b) as select a, b from t1 where a > 0 with check option;
