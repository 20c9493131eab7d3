create table t (id integer not null primary key, name varchar(20));
create table d (id integer not null, t_id integer references t (id));
