create table t1 (a integer, b integer);
create view v1 (a, b) as select a, b from t1 where a > 0;
set term ^;
create trigger v1_bi for v1 active before insert position 0 as
begin
  insert into t1 (a, b) values (new.a, new.b);
end^
set term ;^
