create table t (a integer);
create table u (b integer);
create table v (c integer);
alter database include table u, v to publication;
insert into t values (1);
