create table t (a integer);
create table u (b integer);
create table v (c integer);
alter database enable publication;
alter database include all to publication;
create table w (d integer);
create table x (e integer);
alter table v disable publication;
alter table x disable publication;
