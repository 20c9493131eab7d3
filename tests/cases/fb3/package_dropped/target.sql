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
create procedure total_doubled returns (n integer) as
begin
  select sum(pk_stock.doubled(qty)) from items into :n;
  suspend;
end^
create procedure first_stock returns (n integer) as
begin
  execute procedure pk_stock.stock_of 1 returning_values :n;
  suspend;
end^
create trigger items_bi for items before insert as
begin
  new.qty = coalesce(new.qty, pk_stock.doubled(0));
end^
set term ;^
create view v_stock as select s.qty from items i cross join pk_stock.stock_of(i.id) s;
