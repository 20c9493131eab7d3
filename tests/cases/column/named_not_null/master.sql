create table t (id integer not null primary key, f03 integer not null, f04 integer constraint f04_nn not null, f05 integer default 0 constraint f05_nn not null);
create table t2 (a integer constraint t2_a_nn not null, b varchar(10) constraint t2_b_nn not null);
