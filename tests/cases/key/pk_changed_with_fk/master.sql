create table CUSTOMER (ID integer not null, BR integer not null, NAME varchar(20));
create table ORDERS (NUM integer not null, CUST_ID integer, BR integer);
alter table CUSTOMER add constraint PK_CUST primary key (ID, BR);
alter table ORDERS add constraint FK_ORD_CUST foreign key (CUST_ID, BR) references CUSTOMER (ID, BR);
