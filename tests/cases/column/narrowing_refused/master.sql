create domain d_short as varchar(10);
create domain d_long as varchar(30);
create table customer (id integer not null, name varchar(20), qty smallint, grp d_short);
