create table t (id integer not null primary key, k varchar(1), big varchar(1), s char(2));
