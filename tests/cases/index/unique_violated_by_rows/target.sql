create table T1 (B integer);
create index IX_B on T1 (B);
insert into T1 values (1);
insert into T1 values (1);
commit;
