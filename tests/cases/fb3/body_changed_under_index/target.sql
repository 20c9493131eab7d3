set term ^;
create function f_norm (x integer) returns integer
as
begin
  return abs(x);
end^
create package pk_key as
begin
  function keyed(x integer) returns integer;
end^
create package body pk_key as
begin
  function keyed(x integer) returns integer as
  begin
    return x + 100;
  end
end^
set term ;^
create table items (id integer not null primary key, qty integer);
create index ix_items_norm on items computed by (f_norm(qty));
create index ix_items_keyed on items computed by (pk_key.keyed(qty));
insert into items values (1, 5);
insert into items values (2, -7);
commit;
