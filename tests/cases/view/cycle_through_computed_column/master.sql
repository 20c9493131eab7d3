create table t (id integer);
create view v2 (id) as select id from t;
create view v1 (id) as select id from v2;
