create table items (id integer not null, qty integer, old_qty integer);
insert into items values (1, 5, 7);
set term ^;
create procedure p_qty (id integer) returns (q bigint) as
begin
  for select row_number() over (order by i.old_qty desc nulls last) from items i
      where i.id = :id offset 0 rows fetch first 1 row only into :q do
    suspend;
end^
set term ;^
