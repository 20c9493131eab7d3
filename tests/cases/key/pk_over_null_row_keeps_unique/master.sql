create table T (ID integer not null, NAME varchar(10));
alter table T add constraint PK_T primary key (ID);
create table C (N integer, TID integer);
alter table C add constraint FK_C foreign key (TID) references T (ID);
