create table t (id integer not null primary key);
insert into t (id) values (1);
