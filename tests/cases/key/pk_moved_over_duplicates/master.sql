create table CUSTOMER (ID integer not null, CODE varchar(10) not null, NAME varchar(20));
alter table CUSTOMER add constraint PK_CUST primary key (CODE);
create table ORDERS (NUM integer not null, CUST_CODE varchar(10));
alter table ORDERS add constraint FK_ORD_CUST foreign key (CUST_CODE) references CUSTOMER (CODE);
