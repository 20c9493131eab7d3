create table T1 (A integer);
set term ^;
create procedure P_TOT returns (X integer) as begin X = 1; suspend; end^
set term ;^
