create table t1 (a integer, b integer);
set term ^;
create trigger t1_biu for t1 active before insert or update position 0 as
begin
  new.b = new.a;
end^
set term ;^
set term ^;
create trigger t1_aiud for t1 active after insert or update or delete position 1 as
begin
  if (1 = 0) then exit;
end^
set term ;^
