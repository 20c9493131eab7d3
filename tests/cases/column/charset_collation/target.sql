create domain d_name varchar(20) character set win1252;
create table t (id integer, a varchar(10), b varchar(10), c d_name, d varchar(10));
set term ^;
create procedure p (x varchar(10)) returns (y varchar(10)) as begin y = x; suspend; end^
set term ;^
insert into t (id) values (1);
