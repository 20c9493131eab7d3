create table t1 (a integer, b varchar(20));
create view v_mid (a, b) as select a, b from t1 where a > 0;
create view v_top (a) as select a from v_mid;
