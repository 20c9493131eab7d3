create table t (id integer not null, d integer, b varchar(10), e computed by (d + 1), c computed by (id * 2));
insert into t (id, d, b) values (1, 10, 'x');
insert into t (id, d, b) values (2, 20, 'y');
