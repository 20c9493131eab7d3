create table t (id integer, c varchar(12));
insert into t values (1, 'x');
