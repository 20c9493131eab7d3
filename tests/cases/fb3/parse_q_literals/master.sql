create table t (id integer not null primary key, name varchar(20) default q'{it's}', qty integer,
  constraint chk_t_name check (name <> q'!a'b!'));
create view v_q (a, b) as select q'{it's}', q'(x)' || name from t;
insert into t (id, name, qty) values (1, 'alpha', 5);
insert into t (id, name, qty) values (2, 'beta', -7);
commit;
