create table CUSTOMER (ID integer not null primary key, NAME varchar(20));
create table ORDERS (NUM integer not null, CUST_ID integer);
alter table ORDERS add constraint FK_ORD_CUST foreign key (CUST_ID) references CUSTOMER (ID);
insert into CUSTOMER values (1, 'a');
insert into ORDERS values (10, 1);
commit;
