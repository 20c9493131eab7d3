insert into ext_count (id, n) values (3, 5);
set term ^;
execute block as
declare variable x integer;
begin
  if ((select total from ext_count where id = 3) is distinct from 15) then
    x = cast('the trigger does not sum ext_rows' as integer);
  if ((select count(*) from ext_rows_view) is distinct from 5) then
    x = cast('the view does not read ext_rows' as integer);
  if ((select total from ext_rows_total(4)) is distinct from 10) then
    x = cast('the procedure does not read ext_rows' as integer);
end^
set term ;^
