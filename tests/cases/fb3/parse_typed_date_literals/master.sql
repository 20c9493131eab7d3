create table t (id integer not null primary key, name varchar(20), qty integer,
  since date default date '01.01.1900', constraint chk_t_since check (since >= date '01.01.1900'));
create view v_date (a, b, c) as select date '01.01.1900', time '10:00', timestamp '1900-01-01 00:00' from t;
insert into t (id, name, qty) values (1, 'alpha', 5);
insert into t (id, name, qty) values (2, 'beta', -7);
commit;
