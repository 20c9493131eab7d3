create table t (a integer, b integer);
grant update (b) on t to u9;
commit;
