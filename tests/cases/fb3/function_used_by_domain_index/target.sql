set term ^;
create function f_norm (x integer) returns integer
as
begin
  return abs(x);
end^
set term ;^
create domain d_qty as integer check (value > -1000);
create table items (id integer not null primary key, qty d_qty, code varchar(10));
create index ix_items_norm on items computed by (f_norm(qty));
insert into items values (1, 5, 'a');
insert into items values (2, -7, 'b');
commit;
