create table t1 (a integer, b integer);
set term ^;
create trigger t1_bi for t1 inactive before insert position 0 as
begin
  new.b = new.a;
end^
set term ;^
