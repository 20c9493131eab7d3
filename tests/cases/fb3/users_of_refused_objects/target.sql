create domain d_qty integer check (value >= 0);
create table items (id integer not null primary key, qty d_qty);
insert into items (id, qty) values (1, 5);
insert into items (id, qty) values (2, 7);
commit;
