set term ^;
create procedure p (a integer) returns (r varchar(20)) as
begin
  r = a;
  suspend;
end^
set term ;^
