create table t (a integer);
create table u (b integer);
create table v (c integer);
alter database enable publication;
alter database include table u to publication;
insert into t values (1);
insert into v values (2);
