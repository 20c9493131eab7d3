create table T1 (NAME varchar(20));
