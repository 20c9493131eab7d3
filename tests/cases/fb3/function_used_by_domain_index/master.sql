set term ^;
create function f_norm (x integer, scale integer = 1) returns integer
as
begin
  return abs(x) * scale;
end^
create function f_cap returns integer
as
begin
  return 1000;
end^
set term ;^
create domain d_qty as integer check (f_norm(value) < f_cap());
create domain d_small as smallint check (value < f_cap());
create table items (id integer not null primary key, qty d_qty, code varchar(10), lot d_small);
create index ix_items_norm on items computed by (f_norm(qty, 2));
insert into items values (1, 5, 'a', null);
insert into items values (2, -7, 'b', null);
commit;
