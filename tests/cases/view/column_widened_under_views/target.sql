create table t1 (a integer, b varchar(10));
create view v_mid (a, b) as select a, b from t1;
create view v_top (b) as select b from v_mid;
