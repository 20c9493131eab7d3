create table t (id integer not null primary key, a integer, b smallint, n numeric(9,2),
  c computed by (a || b), d computed by (b * 2), e computed by (n + b), f computed by (b + 1),
  g computed by (c || '!'));
create view v (id, c, d, g) as select id, c, d, g from t;
create index ix_t_c on t computed by (a || b);
insert into t values (1, 12, 3, 1.25);
insert into t values (2, null, 4, null);
insert into t values (3, -7, null, -3);
