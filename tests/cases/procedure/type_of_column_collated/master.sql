create table t (c varchar(20) character set utf8 collate unicode_ci, k varchar(5) character set win1252 collate win_ptbr);
set term ^;
create procedure p (a type of column t.c, b type of column t.k)
  returns (r type of column t.c) as
begin
  r = a || b;
  suspend;
end^
set term ;^
