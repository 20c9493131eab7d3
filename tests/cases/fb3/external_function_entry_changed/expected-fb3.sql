/* Alter Function... */
/* empty dependent procedure body */
/* Clear: EXT_LINE_CALC for: EXT_CALC */
SET TERM ^ ;

ALTER PROCEDURE EXT_LINE_CALC(ID INTEGER)
 RETURNS(CALC INTEGER)
 AS
 BEGIN SUSPEND; END
^

/* Alter (EXT_CALC) */
ALTER FUNCTION EXT_CALC(A INTEGER,
B INTEGER)
 RETURNS INTEGER
 EXTERNAL NAME 'upz_udr!product_int' ENGINE UDR
^

/* Alter Procedure... */
/* Alter (EXT_LINE_CALC) */
ALTER PROCEDURE EXT_LINE_CALC(ID INTEGER)
 RETURNS(CALC INTEGER)
 AS
begin
  select ext_calc(qty, price) from ext_line where id = :id into :calc;
  suspend;
end
^

SET TERM ; ^
