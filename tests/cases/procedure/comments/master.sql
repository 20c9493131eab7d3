declare external function f_abs double precision returns double precision by value entry_point 'IB_UDF_abs' module_name 'ib_udf';
declare external function f_new integer returns integer by value entry_point 'f_new' module_name 'ib_udf';
set term ^;
create procedure p (a integer) returns (b integer) as begin b = a; suspend; end^
create procedure q (x integer) as begin end^
set term ;^
comment on procedure p is 'proc note';
comment on procedure parameter p.a is 'param a';
comment on procedure parameter p.b is 'param b';
comment on external function f_abs is 'udf note';
comment on procedure q is 'new proc';
comment on procedure parameter q.x is 'new param';
comment on external function f_new is 'new udf';
