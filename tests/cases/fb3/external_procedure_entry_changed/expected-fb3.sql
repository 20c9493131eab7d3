/* Alter Procedure... */
/* Alter (EXT_STEPS) */
SET TERM ^ ;

ALTER PROCEDURE EXT_STEPS(N INTEGER)
 RETURNS(I INTEGER)
 EXTERNAL NAME 'upz_udr!count_down' ENGINE UDR
^

SET TERM ; ^

