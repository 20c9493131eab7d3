create domain d_name as varchar(20) default 'none' not null;
create domain d_qty as integer check (value >= 0);
create table item (id integer not null primary key, name d_name, qty d_qty);
create index item_name on item (name);
create table stock (id integer not null primary key, qty d_qty, label d_name);
create view v_item as select id, name, qty from item;
