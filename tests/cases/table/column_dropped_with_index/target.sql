create table t (id integer not null, a integer, old integer, c computed by (old + 1));
create index ix_t_old on t (old);
create view v_t as select id, old from t;
insert into t (id, a, old) values (1, 2, 3);
