create table items (id integer not null primary key, qty integer);
insert into items values (1, 5);
set term ^;
create package pk_report as
begin
  function total returns integer;
end^
create package body pk_report as
begin
  function total returns integer as
  begin
    return (select sum(qty * 2) from items);
  end
end^
set term ;^
