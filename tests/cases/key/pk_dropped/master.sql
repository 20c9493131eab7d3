create table T1 (ID integer not null, NAME varchar(20));
