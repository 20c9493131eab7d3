create table X (A integer);
create role X;
commit;
grant X to U;
grant select on X to U;
