create table t (id integer not null primary key, name varchar(20), qty integer);
create view v_lr (a, b) as select right(name, 2), left(name, 1) from t;
set term ^;
create procedure p_lr (s varchar(20)) returns (r varchar(20)) as
begin
  r = right(s, 2) || left(:s, 1);
  suspend;
end^
set term ;^
insert into t (id, name, qty) values (1, 'alpha', 5);
insert into t (id, name, qty) values (2, 'beta', -7);
commit;
