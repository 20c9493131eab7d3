create table t (c varchar(20) character set unicode_fss, n integer);
create domain d_name as varchar(10) character set unicode_fss;
set term ^;
create procedure p (a type of column t.c, b type of d_name, x type of column t.n)
  returns (r type of column t.c, s type of d_name) as
begin
  r = a;
  s = b;
  suspend;
end^
set term ;^
