create table t (id integer, c varchar(12));
create view v (id, c) as select id, c from t;
set term ^;
create procedure p (a type of column v.c) returns (r type of column v.id) as
begin
  for select id from v where c = :a into :r do suspend;
end^
set term ;^
