create table CUSTOMER (ID integer not null, CODE varchar(10) not null, NAME varchar(20));
alter table CUSTOMER add constraint PK_CUST primary key (ID);
create table ORDERS (NUM integer not null, CUST_CODE varchar(10));
insert into CUSTOMER values (1, 'A', 'a');
insert into CUSTOMER values (2, 'A', 'b');
insert into CUSTOMER values (3, 'B', 'c');
insert into ORDERS values (10, 'A');
commit;
