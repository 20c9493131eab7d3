create table items (id integer not null primary key, qty integer);
insert into items values (1, 5);
insert into items values (2, 7);
set term ^;
create package pk_stock as
begin
  function doubled(x bigint) returns bigint;
end^
create package body pk_stock as
begin
  function doubled(x bigint) returns bigint as
  begin
    return x * 2;
  end
end^
create procedure total_doubled returns (n bigint) as
begin
  select sum(pk_stock.doubled(qty)) from items into :n;
  suspend;
end^
set term ;^
