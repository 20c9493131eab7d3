create table items (id integer not null primary key, qty integer);
insert into items values (1, 5);
insert into items values (2, 7);
