create domain d_name as varchar(20) character set win1252 collate win_ptbr;
create domain d_free as varchar(20) character set win1252 collate win_ptbr;
create table t (id integer not null primary key, name d_name);
set term ^;
create procedure p (x varchar(30) character set win1252, y varchar(10) character set win1252) returns (z varchar(50) character set win1252) as begin z = x || y; suspend; end^
create function f (x varchar(10) character set utf8) returns varchar(10) character set utf8 as begin return x; end^
set term ;^
insert into t values (1, 'Ação');
insert into t values (2, 'bolt');
