create table keep (id integer);
create table t2 (n integer);
insert into t2 values (1);
create domain d_n as integer check (value is null or value in (select n from t2));
create table t1 (a d_n);
insert into t1 values (1);
