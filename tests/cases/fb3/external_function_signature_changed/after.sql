insert into ext_pair (id, a, b) values (3, 40, 2);
set term ^;
execute block as
declare variable x integer;
begin
  if ((select s from ext_pair where id = 3) is distinct from 42) then
    x = cast('the trigger does not call ext_sum' as integer);
  if ((select total from ext_pair_view where id = 2) is distinct from 9) then
    x = cast('the view does not call ext_sum' as integer);
  if ((select total from ext_pair_sum(1)) is distinct from 5) then
    x = cast('the procedure does not call ext_sum' as integer);
end^
set term ;^
