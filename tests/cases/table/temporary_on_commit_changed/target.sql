create global temporary table t (id integer, c integer, n smallint) on commit delete rows;
create global temporary table u (id integer not null) on commit preserve rows;
create view v (id, n) as select id, n from t;
set term ^;
create procedure p returns (k integer) as begin select count(*) from t into :k; suspend; end^
set term ;^
create index ix_t_id on t (id);
alter table u add constraint pk_u primary key (id);
set term ^;
create trigger t_bi for t before insert as begin new.n = coalesce(new.n, 0); end^
set term ;^
