create table items (id integer not null, qty integer);
set term ^;
create procedure old_inner returns (n integer) as
begin
  select count(*) from items into :n;
  suspend;
end^
create procedure old_outer returns (n integer) as
begin
  select n from old_inner into :n;
  suspend;
end^
set term ;^
