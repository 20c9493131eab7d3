create table t (id integer not null primary key, desc varchar(20), asc integer);
insert into t (id, desc, asc) values (1, 'alpha', 5);
insert into t (id, desc, asc) values (2, 'beta', -7);
commit;
