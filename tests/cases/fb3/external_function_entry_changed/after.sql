-- The function now multiplies, through every user.
set term ^;
execute block as
declare variable x integer;
begin
  if ((select total from ext_line where id = 1) is distinct from 20) then
    x = cast('the computed column does not multiply' as integer);
  if ((select calc from ext_line_view where id = 2) is distinct from 21) then
    x = cast('the view does not multiply' as integer);
  if ((select calc from ext_line_calc(2)) is distinct from 21) then
    x = cast('the procedure does not multiply' as integer);
end^
set term ;^
