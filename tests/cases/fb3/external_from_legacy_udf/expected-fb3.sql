/* Drop UDF */
/* Drop: EXT_LEN (TUdfData) */
DROP EXTERNAL FUNCTION EXT_LEN;


/* Create Function... */
SET TERM ^ ;

CREATE FUNCTION EXT_LEN(A INTEGER,
B INTEGER)
 RETURNS INTEGER
 EXTERNAL NAME 'upz_udr!sum_int' ENGINE UDR
^


/* Alter Function... */
/* Alter Function... */
SET TERM ; ^
