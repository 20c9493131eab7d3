set term ^;
create procedure p (a integer = 1 -- the first
, b varchar(10) = 'x' -- the second
) returns (r varchar(20)) as
begin
  r = a || b;
  suspend;
end^
set term ;^
