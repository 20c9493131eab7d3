create table t (id integer);
create view v2 (id) as select id from t;
commit;
alter table t add c computed by (id * 2);
commit;
alter view v2 (id, c) as select id, c from t;
create view v3 (id, c) as select id, c from v2;
commit;
