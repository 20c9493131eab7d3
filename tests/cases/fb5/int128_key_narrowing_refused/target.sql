create table t (id int128 not null primary key, v varchar(10), d decfloat(34), z timestamp with time zone);
insert into t values (170141183460469231731687303715884105727, 'abcdefghij', 1.500, timestamp '2024-02-29 23:59:59.1234 Europe/Moscow');
insert into t values (-170141183460469231731687303715884105728, 'ab', -1E+6144, timestamp '2024-01-01 00:00:00 UTC');
