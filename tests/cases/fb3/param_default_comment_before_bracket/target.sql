set term ^;
create function f_changed (a integer) returns integer as
begin
  return a;
end^
create procedure p_changed (a integer) returns (r integer) as
begin
  r = 0;
  suspend;
end^
create package pk as
begin
  procedure p (a integer) returns (r integer);
end^
create package body pk as
begin
  procedure p (a integer) returns (r integer) as
  begin
    r = 0;
    suspend;
  end
end^
set term ;^
