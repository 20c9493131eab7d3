create table items (id integer not null primary key, qty integer);
insert into items values (1, 5);
set term ^;
create package pk_base as
begin
  function scaled(x integer) returns integer;
end^
create package body pk_base as
begin
  function scaled(x integer) returns integer as
  begin
    return x * 2;
  end
end^
create package pk_report as
begin
  function total returns integer;
end^
create package body pk_report as
begin
  function total returns integer as
  begin
    return (select sum(pk_base.scaled(qty)) from items);
  end
end^
set term ;^
