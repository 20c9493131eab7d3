set term ^;
execute block as
declare variable x integer;
begin
  if ((select pair from ext_pkg_view where id = 2) is distinct from 20) then
    x = cast('the view does not multiply' as integer);
  if ((select i from ext_pkg_first(4)) is distinct from 4) then
    x = cast('the procedure does not count down' as integer);
end^
set term ;^
