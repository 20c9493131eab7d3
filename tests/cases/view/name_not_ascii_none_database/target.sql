alter database set default character set none;
create table t (id integer, nm varchar(10));
insert into t values (1, 'a');
