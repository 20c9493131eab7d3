create table t (id integer, name varchar(10));
insert into t values (1, 'abc');
