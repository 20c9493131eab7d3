declare external function f_abs double precision returns double precision by value entry_point 'IB_UDF_abs' module_name 'ib_udf';
set term ^;
create procedure p (a integer) returns (b integer) as begin b = a; suspend; end^
set term ;^
comment on procedure parameter p.b is 'old note';
