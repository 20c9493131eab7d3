create domain d_code varchar(10);
create domain d_name varchar(60);
create table customer (id integer not null, name d_name, code d_code);
create table invoice (id integer not null, amount numeric(15,2));
