create table t (id integer not null primary key, name varchar(20), qty integer);
set term ^;
create trigger t_bu for t before update as
declare v integer;
begin
  :v = :old.qty * 2;
  if (new.qty is null) then new.qty = :v;
end^
set term ;^
insert into t (id, name, qty) values (1, 'alpha', 5);
insert into t (id, name, qty) values (2, 'beta', -7);
commit;
