create table t (id integer not null primary key, f01 integer constraint f01_nn not null, f02 integer constraint f02_nn not null, f03 integer);
