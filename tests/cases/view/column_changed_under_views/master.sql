create table t1 (a integer, b varchar(20), c integer);
create view v_mid (a, b, c) as select a, b, c from t1 where a > 0;
create view v_top (a, c) as select a, c from v_mid;
