create table items (id integer not null primary key, qty integer);
create role clerk;
set term ^;
create package pk_stock as
begin
  procedure stock_of(item_id integer) returns (qty integer);
end^
create package body pk_stock as
begin
  procedure stock_of(item_id integer) returns (qty integer) as
  begin
    select qty from items where id = :item_id into :qty;
    suspend;
  end
end^
create procedure report returns (n integer) as
begin
  select qty from pk_stock.stock_of(1) into :n;
  suspend;
end^
set term ;^
grant select on items to package pk_stock;
grant execute on package pk_stock to clerk;
grant execute on package pk_stock to procedure report;
grant execute on package pk_stock to user joe;
