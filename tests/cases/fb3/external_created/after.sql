-- The synced declarations run: the trigger marks a new row, the function and
-- the procedure answer. A wrong answer fails with a conversion error that
-- names it.
insert into ext_item (id, qty) values (3, 1);
set term ^;
execute block as
declare variable x integer;
begin
  if ((select marked from ext_item where id = 3) is distinct from 1) then
    x = cast('the trigger did not mark the new row' as integer);
  if ((select total from ext_total) is distinct from 6) then
    x = cast('ext_total is not 6' as integer);
  if ((select qty_plus_id from ext_item_view where id = 3) is distinct from 4) then
    x = cast('the view does not read ext_sum' as integer);
end^
set term ;^
