create table t (id int128 not null primary key, v varchar(3), d decfloat(34), z timestamp with time zone);
