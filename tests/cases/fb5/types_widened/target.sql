create table t (id integer not null primary key, a bigint, b numeric(18,4), d double precision);
insert into t values (1, 9223372036854775807, 12345678901234.5678, 1.5);
