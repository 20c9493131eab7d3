create table t (id integer not null primary key, a varchar(10), b integer, n numeric(12,2),
  c computed by (a || '-' || b), d computed by (b * 3), e computed by (n + b), f computed by (b + 1),
  g computed by (c || '!'));
create view v (id, c, d, g) as select id, c, d, g from t;
create index ix_t_c on t computed by (a || '-' || b);
