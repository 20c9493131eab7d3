create table items (id integer not null, qty integer);
insert into items values (1, 5);
set term ^;
create procedure p_qty (id integer) returns (q bigint) as
begin
  update items set id = id where id = :id returning new.qty into :q;
  suspend;
end^
set term ;^
