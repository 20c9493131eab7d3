create table t (id integer not null primary key, a int128, b numeric(30,4), d decfloat(16));
