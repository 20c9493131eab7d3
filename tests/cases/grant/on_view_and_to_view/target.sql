create table T1 (A integer, B integer);
create view V1 as select A, B from T1;
grant select, insert, update, delete, references on V1 to OLDU;
grant update (B) on V1 to CLERK;
