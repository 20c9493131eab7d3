create table items (id integer not null, qty integer, price integer);
set term ^;
create procedure p_price (id integer) returns (amount integer) as
begin
  select qty * price from items where id = :id into :amount;
  suspend;
end^
create procedure p_caller (id integer) returns (amount integer) as
begin
  select amount from p_price(:id) into :amount;
  suspend;
end^
create trigger items_bi for items active before insert position 0 as
declare variable a integer;
begin
  select amount from p_price(new.id) into :a;
end^
set term ;^
create view v_price (amount) as select amount from p_price(1);
