create table keep (id integer);
create domain d_a as integer;
create table t (a d_a, b integer);
set term ^;
create function f_count (x d_a) returns d_a as
begin
  return (select count(*) from t where a = :x);
end^
set term ;^
alter domain d_a add check (value is null or f_count(value) >= 0);
