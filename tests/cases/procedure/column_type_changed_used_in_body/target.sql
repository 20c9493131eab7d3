create table items (id integer not null, qty integer);
insert into items values (1, 5);
set term ^;
create procedure p_qty (id integer) returns (q bigint) as
begin
  for select i.qty from items i where i.id = :id into :q do
    suspend;
end^
set term ;^
