set term ^;
execute block as
declare variable x integer;
begin
  if ((select added * 100 + multiplied from ext_num_view where id = 2) is distinct from 920) then
    x = cast('the view does not add and multiply' as integer);
  if ((select sum(rows_) from ext_num_all) is distinct from 3) then
    x = cast('ext_num_all does not read ext_seq' as integer);
end^
set term ;^
