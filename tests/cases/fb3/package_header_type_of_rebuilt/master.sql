create table t (id integer, c smallint);
set term ^;
create package pk as
begin
  function f (a type of column t.c) returns type of column t.c;
end^
create package body pk as
begin
  function f (a type of column t.c) returns type of column t.c as
  begin
    return a + 1;
  end
end^
create procedure p_next (a integer) returns (r integer) as
begin
  r = pk.f(a);
  suspend;
end^
set term ;^
grant execute on package pk to public;
