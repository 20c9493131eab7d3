create table t (a integer);
create table u (b integer);
alter database include table u to publication;
