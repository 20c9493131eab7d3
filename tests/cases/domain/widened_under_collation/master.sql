create domain d_name as varchar(30) character set win1252 collate win_ptbr;
create domain d_free as varchar(30) character set win1252 collate win_ptbr;
create table t (id integer not null primary key, name d_name);
set term ^;
create procedure p (x varchar(30) character set win1252, y varchar(10) character set win1252 collate win_ptbr) returns (z varchar(50) character set win1252) as begin z = x || y; suspend; end^
create function f (x varchar(10) character set utf8 collate unicode_ci) returns varchar(10) character set utf8 collate unicode_ci as begin return x; end^
set term ;^
