create table t2 (n integer, m integer, k integer);
insert into t2 values (1, 2, 3);
create domain d_n as integer check (value is null or value in (select n from t2));
create domain d_k as integer check (value is null or value in (select k from t2));
create table t1 (a d_n, b d_k);
insert into t1 values (1, 3);
