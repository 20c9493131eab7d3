create table items (id integer not null, qty integer);
set term ^;
create procedure p_inner (id integer, factor integer) returns (amount integer) as
begin
  select qty * :factor from items where id = :id into :amount;
end^
create procedure p_outer (id integer) returns (amount integer) as
begin
  execute procedure p_inner :id, 2 returning_values :amount;
  suspend;
end^
set term ;^
