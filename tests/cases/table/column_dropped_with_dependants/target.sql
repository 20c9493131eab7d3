create table t (id integer not null, a integer, old integer, c computed by (old + 1));
insert into t (id, a, old) values (1, 2, 3);
