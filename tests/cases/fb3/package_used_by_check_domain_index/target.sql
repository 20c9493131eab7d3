set term ^;
create package pk_rule as
begin
  function norm(x integer) returns integer;
  function lim returns integer;
end^
create package body pk_rule as
begin
  function norm(x integer) returns integer as
  begin
    return abs(x);
  end
  function lim returns integer as
  begin
    return 100;
  end
end^
set term ;^
create domain d_qty as integer check (pk_rule.norm(value) < 1000);
create table items (id integer not null primary key, qty d_qty, code varchar(10));
alter table items add constraint chk_items_lim check (qty < pk_rule.lim());
create index ix_items_norm on items computed by (pk_rule.norm(qty));
insert into items values (1, 5, 'a');
insert into items values (2, -7, 'b');
commit;
