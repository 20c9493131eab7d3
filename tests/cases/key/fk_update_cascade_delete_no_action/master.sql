create table customer (id integer not null primary key, name varchar(20));
create table orders (num integer not null, cust_id integer, cust2 integer);
alter table orders add constraint fk_ord_cust foreign key (cust_id) references customer (id) on update cascade on delete no action;
alter table orders add constraint fk_ord_cust2 foreign key (cust2) references customer (id) on update no action on delete cascade;
