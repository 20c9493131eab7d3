set term ^;
create procedure p (a integer, b varchar(10)) returns (r varchar(10)) as
begin
  r = b;
  suspend;
end^
set term ;^
