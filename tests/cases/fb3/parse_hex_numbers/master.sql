create table t (id integer not null primary key, name varchar(20), qty integer default -0x1,
  constraint chk_t_qty check (qty <> 0xf0000000));
create view v_hex (a, b, c) as select 0xf0000000, +-0x1, qty + 0x10 from t;
insert into t (id, name, qty) values (1, 'alpha', 5);
insert into t (id, name, qty) values (2, 'beta', -7);
commit;
