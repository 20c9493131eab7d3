create table t (a integer) sql security definer;
create table u (b integer) sql security invoker;
create table v (c integer) sql security definer;
