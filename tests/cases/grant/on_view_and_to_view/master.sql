create table T1 (A integer, B integer);
create view V1 as select A, B from T1;
grant select on T1 to view V1;
grant select, update on V1 to CLERK;
