create table items (id integer not null primary key, qty integer);
set term ^;
create package pk_stock as
begin
  procedure stock_of(item_id integer) returns (qty integer);
  function doubled(x integer) returns integer;
end^
create package body pk_stock as
begin
  procedure stock_of(item_id integer) returns (qty integer) as
  begin
    select qty from items where id = :item_id into :qty;
    suspend;
  end
  function doubled(x integer) returns integer as
  begin
    return x * 2;
  end
end^
set term ;^
comment on procedure pk_stock.stock_of is 'The stock of one item';
comment on procedure parameter pk_stock.stock_of.item_id is 'The item';
comment on function pk_stock.doubled is 'Twice the value';
comment on function parameter pk_stock.doubled.x is 'The value';
