create table t (a integer);
create table u (b integer);
create table x (c integer);
alter database enable publication;
alter database include table t, u, x to publication;
insert into t values (1);
