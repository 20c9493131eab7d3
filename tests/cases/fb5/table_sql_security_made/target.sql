create table t (a integer);
create table u (b integer) sql security definer;
insert into t values (1);
