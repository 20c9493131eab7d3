create table t (id integer not null primary key, name varchar(20), qty integer);
create view v_rows as select id from t order by id rows 1;
set term ^;
create procedure p_rows returns (r integer) as
begin
  select id from t order by id rows 1 into :r;
  select id from t order by id desc rows 2 to 2 into r;
  suspend;
end^
set term ;^
insert into t (id, name, qty) values (1, 'alpha', 5);
insert into t (id, name, qty) values (2, 'beta', -7);
commit;
