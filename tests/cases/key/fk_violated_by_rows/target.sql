create table CUSTOMER (ID integer not null, NAME varchar(20));
create table ORDERS (NUM integer not null, CUST_ID integer);
alter table CUSTOMER add constraint PK_CUST primary key (ID);
insert into CUSTOMER values (1, 'a');
insert into ORDERS values (10, 1);
insert into ORDERS values (11, 9);
commit;
