create table t (a integer, b varchar(10));
create index t_a on t (a) where a > 0;
create unique index t_b on t (b) where b is not null and b <> '';
