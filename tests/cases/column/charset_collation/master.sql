create domain d_name varchar(20) character set win1252 collate win_ptbr;
create table t (id integer, a varchar(10) character set octets, b varchar(10) collate unicode_ci, c d_name, d varchar(10) character set none);
set term ^;
create procedure p (x varchar(10) collate unicode_ci) returns (y varchar(10) character set octets) as begin y = x; suspend; end^
set term ;^
