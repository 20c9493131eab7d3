-- One database with every Firebird 3 object, synced to one that holds none
-- and back. Each section is self-contained and starts with its owner's name.

-- fb3-packages
create table every_pkg_item (id integer not null primary key, qty integer);
insert into every_pkg_item values (1, 5);
insert into every_pkg_item values (2, 7);
create role every_pkg_clerk;
set term ^;
create package every_pkg as
begin
  procedure stock_of(item_id integer) returns (qty integer);
  function doubled(x integer) returns integer;
end^
create package body every_pkg as
begin
  procedure stock_of(item_id integer) returns (qty integer) as
  begin
    select qty from every_pkg_item where id = :item_id into :qty;
    suspend;
  end
  function doubled(x integer) returns integer as
  begin
    return x * 2;
  end
end^
create package every_pkg_header_only as
begin
  procedure later;
end^
create procedure every_pkg_total returns (n integer) as
begin
  select sum(every_pkg.doubled(qty)) from every_pkg_item into :n;
  suspend;
end^
create trigger every_pkg_item_bi for every_pkg_item before insert as
begin
  new.qty = coalesce(new.qty, every_pkg.doubled(0));
end^
set term ;^
create view every_pkg_stock as
  select s.qty from every_pkg_item i cross join every_pkg.stock_of(i.id) s;
alter table every_pkg_item add twice computed by (every_pkg.doubled(qty));
comment on package every_pkg is 'Stock look-ups';
comment on procedure every_pkg.stock_of is 'The stock of one item';
comment on procedure parameter every_pkg.stock_of.item_id is 'Which item';
comment on function parameter every_pkg.doubled.x is 'The value';
grant select on every_pkg_item to package every_pkg;
grant execute on package every_pkg to every_pkg_clerk;
grant execute on package every_pkg to procedure every_pkg_total;
