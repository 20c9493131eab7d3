create table t (a integer, b varchar(10));
create index t_a on t (a);
insert into t values (1, 'x');
