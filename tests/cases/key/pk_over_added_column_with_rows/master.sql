create table T (ID integer not null, NAME varchar(10) not null);
alter table T add constraint PK_T primary key (ID, NAME);
