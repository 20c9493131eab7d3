create domain d_amount numeric(12,2);
create table invoice (id integer not null primary key, code varchar(10), qty integer, price d_amount);
insert into invoice values (1, 'A-1', 2, 10.50);
insert into invoice values (2, 'B-2', 3, 4.25);
commit;
set term ^;
create function f_line_total (qty integer, price type of d_amount not null, code type of column invoice.code = 'none')
returns numeric(18,2) deterministic
as
declare variable r numeric(18,2);
begin
  r = qty * price;
  if (code = 'none') then r = 0;
  return r;
end^
create function f_twice (x integer) returns integer
as
begin
  return x * 2;
end^
create function f_total_of (id integer) returns numeric(18,2)
as
begin
  return (select f_line_total(qty, price, code) from invoice where invoice.id = :id);
end^
create procedure p_invoice_total (id integer) returns (total numeric(18,2))
as
begin
  total = f_total_of(id);
  suspend;
end^
set term ;^
alter table invoice add line_total computed by (f_line_total(qty, price, code));
alter table invoice add constraint chk_qty check (f_twice(qty) >= 0);
create view v_invoice (id, total, double_qty) as
  select id, f_total_of(id), f_twice(qty) from invoice;
comment on function f_line_total is 'total of one line';
comment on parameter f_line_total.qty is 'quantity';
grant execute on function f_twice to public;
grant execute on function f_line_total to procedure p_invoice_total;
commit;
