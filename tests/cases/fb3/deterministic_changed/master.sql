create table stock (id integer not null primary key, qty integer);
insert into stock values (1, 4);
insert into stock values (2, 9);
commit;
set term ^;
create function f_rate (a integer) returns integer deterministic
as
begin
  return a * 10;
end^
create package pk_rate as
begin
  function half(a integer) returns integer deterministic;
end^
create package body pk_rate as
begin
  function half(a integer) returns integer deterministic as
  begin
    return a / 2;
  end
end^
create procedure p_rated (id integer) returns (r integer, h integer)
as
begin
  select f_rate(qty), pk_rate.half(qty) from stock where stock.id = :id into :r, :h;
  suspend;
end^
set term ;^
alter table stock add rated computed by (f_rate(qty) + pk_rate.half(qty));
create view v_stock (id, rated, halved) as select id, f_rate(qty), pk_rate.half(qty) from stock;
commit;
