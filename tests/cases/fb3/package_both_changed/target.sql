create table items (id integer not null primary key, qty integer);
insert into items values (1, 5);
insert into items values (2, 7);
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
create procedure total_doubled returns (n bigint) as
begin
  select sum(pk_stock.doubled(qty)) from items into :n;
  suspend;
end^
set term ;^
