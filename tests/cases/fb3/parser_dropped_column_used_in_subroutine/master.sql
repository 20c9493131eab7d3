create table items (id integer not null, qty integer);
insert into items values (1, 5);
set term ^;
create procedure p_qty (id integer) returns (q bigint) as
  declare function qty_of (k integer) returns bigint as
  begin
    return (select i.qty from items i where i.id = :k);
  end
begin
  q = qty_of(id);
  suspend;
end^
set term ;^
