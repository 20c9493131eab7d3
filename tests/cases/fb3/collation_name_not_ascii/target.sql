create table t (id integer not null primary key);
insert into t values (1);
insert into t values (2);
