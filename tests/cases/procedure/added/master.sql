create table items (id integer not null, qty integer);
set term ^;
create procedure p_count returns (n integer) as
begin
  select count(*) from items into :n;
  suspend;
end^
create procedure p_report returns (n integer) as
begin
  select n from p_count into :n;
  suspend;
end^
set term ;^
