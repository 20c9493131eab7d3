create table T1 (A integer, B integer, C integer, D integer, E integer);
create desc index IX_A on T1 (A);
create unique index IX_B on T1 (B);
create index IX_C on T1 (C);
alter index IX_C inactive;
create index IX_NEW on T1 (D, E);
