create table T (ID integer, NAME varchar(10));
alter table T add constraint UQ_T unique (ID);
create table C (N integer, TID integer);
alter table C add constraint FK_C foreign key (TID) references T (ID);
insert into T values (1, 'a');
insert into T values (null, 'b');
insert into C values (10, 1);
commit;
