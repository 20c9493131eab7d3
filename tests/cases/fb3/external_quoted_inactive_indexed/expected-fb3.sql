/* Declare EXT_SUM with new param-list */
SET TERM ^ ;

ALTER FUNCTION EXT_SUM(A INTEGER,
B INTEGER)
 RETURNS BIGINT
 EXTERNAL NAME 'upz_udr!sum_int' ENGINE UDR
^

/* Alter Function... */
/* Alter (ext_lower) */
ALTER FUNCTION "ext_lower"(A INTEGER,
B INTEGER)
 RETURNS INTEGER
 EXTERNAL NAME 'upz_udr!product_int' ENGINE UDR
^

/* Create trigger... */
CREATE TRIGGER "ext_t_lower" FOR EXT_T
ACTIVE BEFORE UPDATE POSITION 2
EXTERNAL NAME 'upz_udr!set_column' ENGINE UDR AS 'MARKED'
^


/* Alter exist trigger... */
SET TERM ; ^

DROP TRIGGER EXT_T_MARK;

SET TERM ^ ;

CREATE TRIGGER EXT_T_MARK FOR EXT_T
INACTIVE BEFORE INSERT POSITION 7
EXTERNAL NAME 'upz_udr!set_column' ENGINE UDR AS 'MARKED'
^

SET TERM ; ^
