-- fb3-routines
create domain fr_d_price numeric(12,2);
create table fr_item (id integer not null primary key, code varchar(10), qty integer, price fr_d_price);
insert into fr_item values (1, 'A', 2, 10.50);
insert into fr_item values (2, null, 3, 4.25);
commit;
set term ^;
create function fr_line (qty integer, price type of fr_d_price, code type of column fr_item.code = 'x')
returns numeric(18,2) deterministic
as
begin
  return coalesce(qty, 0) * coalesce(price, 0);
end^
create function fr_twice (x integer) returns integer
as
declare variable r integer;
begin
  r = x * 2;
  return r;
end^
create function fr_sum returns numeric(18,2)
as
begin
  return (select sum(fr_line(qty, price, code)) from fr_item);
end^
create procedure fr_totals returns (total numeric(18,2), doubled integer)
as
begin
  total = fr_sum();
  doubled = fr_twice(1);
  suspend;
end^
create trigger fr_item_bu for fr_item active before update position 0
as
declare variable d integer;
begin
  d = fr_twice(new.qty);
end^
set term ;^
alter table fr_item add line_total computed by (fr_line(qty, price, code));
alter table fr_item add constraint fr_chk_qty check (fr_twice(qty) >= 0);
create view fr_v_item (id, total, doubled) as select id, fr_line(qty, price), fr_twice(qty) from fr_item;
comment on function fr_line is 'one line';
comment on function parameter fr_line.qty is 'quantity';
grant execute on function fr_twice to public;
grant execute on function fr_sum to procedure fr_totals;
commit;
