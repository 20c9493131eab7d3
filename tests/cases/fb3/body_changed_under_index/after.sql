insert into items values (3, 9);
set term ^;
execute block as
  declare n integer;
begin
  -- the expression indices hold the keys of the new bodies
  select count(*) from items where f_norm(qty) = 14 into n;
  if (n <> 1) then n = cast('index of f_norm holds the old keys' as integer);
  select count(*) from items where pk_key.keyed(qty) = 993 into n;
  if (n <> 1) then n = cast('index of pk_key.keyed holds the old keys' as integer);
  select count(*) from items where f_norm(qty) = 18 into n;
  if (n <> 1) then n = cast('index of f_norm misses the new row' as integer);
end^
set term ;^
