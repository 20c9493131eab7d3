create table t (id integer not null primary key, name varchar(20) default _iso8859_1 X'4A6120', qty integer,
  constraint chk_t_name check (name <> _win1250 X'4A61'));
create view v_intro (a, b) as select _iso8859_1 X'4A6120', _win1250 X'4A61' from t;
insert into t (id, name, qty) values (1, 'alpha', 5);
insert into t (id, name, qty) values (2, 'beta', -7);
commit;
