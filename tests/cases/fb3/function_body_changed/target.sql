create table item (id integer not null primary key, qty integer, price integer);
insert into item values (1, 2, 10);
insert into item values (2, 5, 7);
commit;
set term ^;
create function f_amount (qty integer, price integer) returns integer
as
begin
  return qty * price;
end^
create procedure p_sum returns (total integer)
as
begin
  select sum(f_amount(qty, price)) from item into :total;
  suspend;
end^
set term ;^
alter table item add amount computed by (f_amount(qty, price));
alter table item add constraint chk_amount check (f_amount(qty, price) >= 0);
create view v_item (id, amount) as select id, f_amount(qty, price) from item;
commit;
