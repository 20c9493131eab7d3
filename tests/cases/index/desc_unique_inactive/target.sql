create table T1 (A integer, B integer, C integer, D integer, E integer);
create index IX_A on T1 (A);
create index IX_B on T1 (B);
create index IX_C on T1 (C);
create index IX_OLD on T1 (E);
insert into T1 values (1, 1, 1, 1, 1);
insert into T1 values (2, 2, 2, 2, 2);
commit;
