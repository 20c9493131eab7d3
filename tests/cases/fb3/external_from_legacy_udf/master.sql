-- A function of the UDR engine where the target declares a legacy external
-- function (DECLARE EXTERNAL FUNCTION) of the same name, and the other way.
create function ext_len (a integer, b integer) returns integer
  external name 'upz_udr!sum_int' engine udr;
