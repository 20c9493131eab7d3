create table t (id integer not null primary key, c varchar(8000), d varchar(8000));
