create table t (id integer not null primary key, k integer, big integer, s smallint);
insert into t values (1, 1, 12, 5);
insert into t values (2, 7, -3, -9);
insert into t values (3, null, 4, null);
