create table t (a integer);
create table u (b integer);
alter database include table t to publication;
