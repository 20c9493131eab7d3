create domain d_on as boolean default true;
create table t (a integer, b boolean default false, c d_on);
create view v_on (a) as select a from t where b is true and c is not false;
set term ^;
create trigger t_bi for t active before insert position 0 as
begin
  if (new.a is null) then new.b = false;
end^
create procedure p_count (flag boolean) returns (n integer) as
begin
  select count(*) from t where b is not distinct from :flag into :n;
  suspend;
end^
set term ;^
