insert into items values (3, 9, 'c', 1);
set term ^;
execute block as
  declare n integer;
begin
  -- the expression index holds the keys of the real body, not of a stub
  select count(*) from items where f_norm(qty, 2) = 14 into n;
  if (n <> 1) then n = cast('index of f_norm has wrong keys' as integer);
  select count(*) from items where f_norm(qty, 2) = 18 into n;
  if (n <> 1) then n = cast('index of f_norm misses the new row' as integer);
end^
set term ;^
