create table items (id integer not null primary key, qty integer);
insert into items values (1, 5);
create view v_items (id, qty) as select id, qty from items;
set term ^;
create package pk_stock as
begin
  function qty_of(item_id integer) returns integer;
end^
create package body pk_stock as
begin
  function qty_of(item_id integer) returns integer as
  begin
    return (select qty from v_items where id = :item_id);
  end
end^
set term ;^
