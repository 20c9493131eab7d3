-- Written for a 2.5 server, whatever uses a PSQL function, a package or a
-- BOOLEAN column (and whatever uses that in turn) is left out and refused
-- with what it uses; what does not use them is written.
create domain d_qty integer check (value >= 0);
create table items (id integer not null primary key, qty d_qty, ok boolean default true);
insert into items (id, qty) values (1, 5);
insert into items (id, qty) values (2, 7);
commit;
set term ^;
create function f_twice (x integer) returns integer as
begin
  return x * 2;
end^
create package pk_stock as
begin
  function doubled(x integer) returns integer;
end^
create package body pk_stock as
begin
  function doubled(x integer) returns integer as
  begin
    return x * 2;
  end
end^
create procedure p_twice (x integer) returns (y integer) as
begin
  y = f_twice(x);
  suspend;
end^
create procedure p_caller returns (y integer) as
begin
  select y from p_twice(1) into :y;
  suspend;
end^
create procedure p_plain returns (n integer) as
begin
  select count(*) from items into :n;
  suspend;
end^
create trigger items_bi for items before insert as
begin
  new.qty = coalesce(new.qty, pk_stock.doubled(0));
end^
create trigger items_bu for items before update as
begin
  if (new.ok is not true) then new.qty = 0;
end^
set term ;^
create view v_twice (id, q2) as select id, f_twice(qty) from items;
create view v_over (id) as select id from v_twice;
create view v_plain (id) as select id from items;
create index items_by_twice on items computed by (f_twice(qty));
alter table items add q4 computed by (pk_stock.doubled(qty) * 2);
alter table items add constraint chk_twice check (f_twice(qty) < 1000);
grant select on items to procedure p_caller;
grant execute on procedure p_twice to procedure p_caller;
grant select on v_over to public;
commit;
