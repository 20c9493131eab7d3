create table t2 (m integer);
create domain d_n as integer check (value is null or value > 0);
create table t1 (a d_n, b integer);
