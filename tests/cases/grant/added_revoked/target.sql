create table T1 (A integer, B integer, C integer);
set term ^;
create procedure P_TOT returns (X integer) as begin X = 1; suspend; end^
set term ;^
create role R1;
grant select on T1 to CLERK;
grant all on T1 to OLDUSER;
grant select on T1 to MANAGER;
grant delete on T1 to OLD2 with grant option;
grant update (C) on T1 to CLERK;
