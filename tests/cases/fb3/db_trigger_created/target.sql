create table conn_log (who varchar(63), at_ts timestamp);
insert into conn_log values ('X', '2020-01-01 00:00:00');
