create table T1 (ID integer not null, CODE varchar(10), QTY integer);
alter table T1 add constraint CHK_QTY check (QTY >= 0);
insert into T1 values (1, 'A', 1);
insert into T1 values (2, 'B', 2);
commit;
