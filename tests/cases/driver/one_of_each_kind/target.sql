create domain d_name varchar(40);
create domain d_old integer;
create table customer (id integer not null, name d_name, legacy d_old);
create table old_table (id integer);
insert into customer (id, name, legacy) values (1, 'An', 7);
insert into customer (id, name, legacy) values (2, 'Binh', null);
