update ext_stock set qty = qty + 1 where id = 1;
set term ^;
execute block as
declare variable x integer;
begin
  if ((select marked from ext_stock where id = 1) is distinct from 1) then
    x = cast('ext_stock_mark does not mark' as integer);
  if (ext_sum(2) is distinct from 3) then
    x = cast('the default of ext_sum.b is lost' as integer);
  if ((select count(*) from ext_rows) is distinct from 2) then
    x = cast('the default of ext_rows.n is lost' as integer);
  if (ext_pkg.sum_of(2, 5) is distinct from 7) then
    x = cast('ext_pkg.sum_of does not add' as integer);
end^
set term ;^
