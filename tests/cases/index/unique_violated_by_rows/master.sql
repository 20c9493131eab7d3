create table T1 (B integer);
create unique index IX_B on T1 (B);
