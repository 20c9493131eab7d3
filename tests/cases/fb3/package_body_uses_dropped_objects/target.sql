create table items (id integer not null primary key, qty integer, note varchar(20));
create table old_log (id integer);
insert into items values (1, 5, null);
create exception e_old 'gone';
set term ^;
create procedure p_old returns (n integer) as begin n = 1; suspend; end^
create package pk_stock as
begin
  function qty_of(item_id integer) returns integer;
end^
create package body pk_stock as
begin
  function qty_of(item_id integer) returns integer as
  declare n integer;
  begin
    select n from p_old into :n;
    insert into old_log (id) values (:item_id);
    if (n is null) then exception e_old;
    return (select qty from items where id = :item_id and note is not null);
  end
end^
set term ;^
