create table t1 (a integer);
create view v_old (a) as select a from t1;
set term ^;
create trigger v_old_bi for v_old active before insert position 0 as
begin
  insert into t1 (a) values (new.a);
end^
set term ;^
