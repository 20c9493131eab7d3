create table t (id integer not null, a integer);
insert into t values (1, 2);
