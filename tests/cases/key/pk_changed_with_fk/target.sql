create table CUSTOMER (ID integer not null, BR integer not null, NAME varchar(20));
create table ORDERS (NUM integer not null, CUST_ID integer, BR integer);
alter table CUSTOMER add constraint PK_CUST primary key (ID);
alter table ORDERS add constraint FK_ORD_CUST foreign key (CUST_ID) references CUSTOMER (ID);
insert into CUSTOMER values (1, 1, 'a');
insert into CUSTOMER values (2, 1, 'b');
insert into ORDERS values (10, 1, 1);
insert into ORDERS values (11, 2, 1);
commit;
