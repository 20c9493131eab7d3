create table T1 (ID integer not null, CODE varchar(10), QTY integer);
alter table T1 add constraint UQ_CODE unique (CODE);
alter table T1 add constraint CHK_QTY check (QTY > 0);
