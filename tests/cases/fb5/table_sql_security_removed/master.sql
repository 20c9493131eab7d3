create table t (a integer);
create table u (b integer) sql security definer;
