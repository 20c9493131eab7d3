create table customer (id integer not null, name varchar(20), qty smallint);
