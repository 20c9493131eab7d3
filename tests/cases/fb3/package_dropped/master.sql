create table items (id integer not null primary key, qty integer);
insert into items values (1, 5);
insert into items values (2, 7);
set term ^;
create procedure total_doubled returns (n integer) as
begin
  select sum(qty * 2) from items into :n;
  suspend;
end^
set term ;^
