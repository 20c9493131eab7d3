create table t (a integer);
create table u (b integer);
alter database include all to publication;
create table x (c integer);
alter table u disable publication;
insert into t values (1);
insert into u values (2);
