create table stock (id integer not null primary key, qty integer, note varchar(20));
insert into stock values (1, 4, 'four');
insert into stock values (2, 9, null);
commit;
set term ^;
create function f_rate (a integer, b integer = 1) returns bigint
as
begin
  return a * 10 * b;
end^
create function f_rate_plus (a integer) returns integer
as
begin
  return f_rate(a, 2) + 1;
end^
create procedure p_rated (id integer) returns (r integer)
as
begin
  select f_rate(qty, 2) from stock where stock.id = :id into :r;
  suspend;
end^
set term ;^
alter table stock add rated computed by (f_rate(qty));
alter table stock add constraint chk_rate check (f_rate(qty) >= 0);
create view v_stock (id, rated) as select id, f_rate(qty) from stock;
set term ^;
create trigger stock_bu for stock active before update position 0
as
declare variable x bigint;
begin
  x = f_rate(new.qty, 5);
end^
set term ;^
commit;
