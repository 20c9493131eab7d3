-- EXT_T_MARK is inactive, "ext_t_lower" marks on update, the view multiplies.
insert into ext_t (id, a, b, marked) values (3, 2, 5, 0);
update ext_t set a = a where id = 1;
set term ^;
execute block as
declare variable x integer;
begin
  if ((select marked from ext_t where id = 3) is distinct from 0) then
    x = cast('the inactive trigger ran' as integer);
  if ((select marked from ext_t where id = 1) is distinct from 1) then
    x = cast('the new trigger did not mark on update' as integer);
  if ((select max(p) from ext_v) is distinct from 12) then
    x = cast('the view does not multiply' as integer);
end^
set term ;^
