create table T1 (A integer);
set term ^;
create procedure P_TOT returns (X integer) as begin X = 1; suspend; end^
set term ;^
grant select on T1 to P_TOT;
grant select on T1 to procedure P_TOT;
