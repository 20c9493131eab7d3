create table items (id integer not null primary key, qty integer);
insert into items values (1, 5);
set term ^;
create package pk_stock as
begin
  function qty_of(item_id integer) returns integer;
end^
create package body pk_stock as
begin
  function qty_of(item_id integer) returns integer as
  begin
    return (select qty from items where id = :item_id);
  end
end^
set term ;^
