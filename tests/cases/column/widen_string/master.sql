create table customer (id integer not null, name varchar(50), code char(8));
