create table t (id integer, n integer, extra varchar(5));
