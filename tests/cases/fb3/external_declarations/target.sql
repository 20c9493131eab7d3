create domain d_ext_qty as integer;
create table ext_stock (id integer not null primary key, qty integer, marked integer);
insert into ext_stock values (1, 3, 0);
insert into ext_stock values (2, 8, 1);
create role ext_clerk;
