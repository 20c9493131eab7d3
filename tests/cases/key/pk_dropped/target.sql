create table T1 (ID integer not null, NAME varchar(20));
alter table T1 add constraint PK_T1 primary key (ID);
insert into T1 values (1, 'a');
commit;
