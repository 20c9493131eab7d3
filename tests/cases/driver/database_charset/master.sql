alter database set default character set win1252;
create table t (id integer, name varchar(10) character set utf8);
