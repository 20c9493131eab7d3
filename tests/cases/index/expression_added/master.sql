create table T1 (NAME varchar(20));
create index IX_UP on T1 computed by (upper(NAME));
