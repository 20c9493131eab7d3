create table items (id integer not null, qty integer);
set term ^;
create procedure p_total returns (n integer) as
begin
  select count(*) from items into :n;
  suspend;
end^
create procedure p_caller returns (n integer) as
begin
  select n from p_total into :n;
  suspend;
end^
set term ;^
