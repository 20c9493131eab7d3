alter database set default character set win1252;
create table t (id integer, s varchar(10));
insert into t values (1, 'Grüße');
