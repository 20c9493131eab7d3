set term ^;
create function f_made (a integer = 1 -- one
) returns integer as
begin
  return a;
end^
create function f_changed (a integer, b integer default 2 --two
) returns integer as
begin
  return a + b;
end^
create procedure p_made (a varchar(10) = 'x' -- the last
) returns (r varchar(10)) as
begin
  r = a;
  suspend;
end^
create procedure p_changed (a integer default 3 -- three
)
returns (r integer) as
begin
  r = a;
  suspend;
end^
create package pk as
begin
  procedure p (a integer = 4 -- four
  ) returns (r integer);
  function f (a integer = 5 -- five
  ) returns integer;
end^
create package body pk as
begin
  procedure p (a integer) returns (r integer) as
  begin
    r = a;
    suspend;
  end
  function f (a integer) returns integer as
  begin
    return a;
  end
end^
set term ;^
