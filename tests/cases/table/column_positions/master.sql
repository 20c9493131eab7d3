create table t (id integer not null, a integer, b varchar(10), c computed by (id * 2), d integer, e computed by (d + 1));
