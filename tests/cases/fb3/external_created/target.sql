create table ext_item (id integer not null primary key, qty integer, marked integer);
insert into ext_item values (1, 5, null);
insert into ext_item values (2, 7, 0);
