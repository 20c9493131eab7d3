create table t (a integer, b computed by (a * 2), c computed by (b + a), d computed by (c * b));
insert into t (a) values (2);
