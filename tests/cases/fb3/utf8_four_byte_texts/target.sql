create exception e_big 'x';
create domain d_e as varchar(400);
create table t (id integer not null primary key, a187 varchar(10), a188 varchar(10), a250 varchar(10), a251 varchar(10), b d_e, c varchar(300));
insert into t (id) values (1);
set term ^;
create procedure p returns (s varchar(8000)) as begin s = 'x'; suspend; end^
set term ;^
