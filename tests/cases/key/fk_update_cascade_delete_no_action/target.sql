create table customer (id integer not null primary key, name varchar(20));
create table orders (num integer not null, cust_id integer, cust2 integer);
alter table orders add constraint fk_ord_cust foreign key (cust_id) references customer (id) on update cascade;
alter table orders add constraint fk_ord_cust2 foreign key (cust2) references customer (id) on delete cascade;
insert into customer values (1, 'a');
insert into orders values (10, 1, 1);
commit;
