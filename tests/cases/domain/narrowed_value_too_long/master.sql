create domain d_name as varchar(10);
create table item (id integer not null primary key, name d_name);
create table tag (id integer not null primary key, name d_name);
