create table items (id integer not null primary key, qty integer);
insert into items values (1, 5);
set term ^;
create package pk_calc as
begin
  function doubled(x integer, factor integer = 2) returns integer;
end^
create package body pk_calc as
begin
  function doubled(x integer, factor integer) returns integer as
  begin
    return x * factor;
  end
end^
set term ;^
alter table items add twice computed by (pk_calc.doubled(qty));
