create table items (id integer not null primary key, qty integer);
insert into items values (1, 5);
insert into items values (2, 7);
set term ^;
create package pk_stock as
begin
  procedure stock_of(item_id integer) returns (qty integer);
  function doubled(x integer) returns integer;
end^
set term ;^
