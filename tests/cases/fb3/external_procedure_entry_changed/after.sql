set term ^;
execute block as
declare variable x integer;
begin
  if ((select i from ext_first_step) is distinct from 5) then
    x = cast('the view does not count down' as integer);
  if ((select i from ext_step_first(2)) is distinct from 4) then
    x = cast('the procedure does not count down' as integer);
end^
set term ;^
