create table t (a integer);
create table u (b integer);
create table v (c integer);
create table w (d integer);
alter database enable publication;
alter database include table t, u to publication;
alter table w enable publication;
