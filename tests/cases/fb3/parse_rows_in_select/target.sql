create table t (id integer not null primary key, name varchar(20), qty integer);
insert into t (id, name, qty) values (1, 'alpha', 5);
insert into t (id, name, qty) values (2, 'beta', -7);
commit;
