create table T1 (A integer, B integer, C integer);
set term ^;
create procedure P_TOT returns (X integer) as begin X = 1; suspend; end^
set term ;^
create role R1;
grant select, insert on T1 to CLERK;
grant update (A, B) on T1 to CLERK;
grant select on T1 to MANAGER with grant option;
grant execute on procedure P_TOT to NOBODY_KNOWN;
grant R1 to CLERK;
grant select on T1 to R1;
grant all on T1 to PROCEDURE P_TOT;
