create table t (id integer not null primary key, name varchar(20), qty integer);
set term ^;
create procedure p_merge (k integer) as
begin
  merge into t using rdb$database as tbl on t.id = :k
  when matched then update set qty = t.qty + 1
  when not matched then insert (id, name) values (:k, 'new');
end^
set term ;^
insert into t (id, name, qty) values (1, 'alpha', 5);
insert into t (id, name, qty) values (2, 'beta', -7);
commit;
