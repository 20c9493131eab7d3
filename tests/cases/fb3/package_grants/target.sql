create table items (id integer not null primary key, qty integer);
create role clerk;
set term ^;
create package pk_stock as
begin
  procedure stock_of(item_id integer, factor integer) returns (qty integer);
end^
create package body pk_stock as
begin
  procedure stock_of(item_id integer, factor integer) returns (qty integer) as
  begin
    select qty * :factor from items where id = :item_id into :qty;
    suspend;
  end
end^
set term ;^
grant execute on package pk_stock to user joe;
grant execute on package pk_stock to user ann;
grant update on items to package pk_stock;
