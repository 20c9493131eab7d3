create table t1 (a integer);
set term ^;
create procedure p_odd (n integer) returns (r integer) as
begin
  suspend;
end^
create procedure p_even (n integer) returns (r integer) as
begin
  if (n = 0) then r = 1; else select r from p_odd(:n - 1) into :r;
  suspend;
end^
alter procedure p_odd (n integer) returns (r integer) as
begin
  if (n = 0) then r = 0; else select r from p_even(:n - 1) into :r;
  suspend;
end^
set term ;^
