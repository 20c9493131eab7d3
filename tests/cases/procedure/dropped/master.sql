create table items (id integer not null, qty integer);
