/* Alter Package body... */
SET TERM ^ ;

RECREATE PACKAGE BODY EXT_CALC AS
begin
  function pair(a integer, b integer) returns integer
    external name 'upz_udr!product_int' engine udr;
  procedure steps(n integer) returns (i integer)
    external name 'upz_udr!count_down' engine udr;
end
^


SET TERM ; ^
