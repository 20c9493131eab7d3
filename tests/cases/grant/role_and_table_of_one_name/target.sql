create table X (A integer);
create role X;
