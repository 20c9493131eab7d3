/* Create Procedure... */
SET TERM ^ ;

CREATE PROCEDURE EXT_ROWS(N INTEGER)
 RETURNS(I INTEGER)
 EXTERNAL NAME 'upz_udr!gen_rows' ENGINE UDR
^


/* Create Function... */
CREATE FUNCTION EXT_SUM(A INTEGER,
B INTEGER)
 RETURNS INTEGER
 EXTERNAL NAME 'upz_udr!sum_int' ENGINE UDR
^


/*  Empty EXT_SEQ_COUNT for EXT_SEQ(param list change)  */
ALTER PROCEDURE EXT_SEQ_COUNT(N INTEGER)
 RETURNS(C INTEGER)
 AS
 BEGIN SUSPEND; END
^

/* Declare EXT_SEQ with new param-list */
ALTER PROCEDURE EXT_SEQ(N INTEGER)
 RETURNS(I INTEGER)
 EXTERNAL NAME 'upz_udr!gen_rows' ENGINE UDR
^

/* Alter Procedure... */
/* Alter (EXT_SEQ_COUNT) */
ALTER PROCEDURE EXT_SEQ_COUNT(N INTEGER)
 RETURNS(C INTEGER)
 AS
begin
  c = (select count(*) from ext_seq(:n));
  suspend;
end
^

/* Alter Function... */
/* Create trigger... */
CREATE TRIGGER EXT_MARK_NEW FOR EXT_MARK
ACTIVE BEFORE INSERT POSITION 0
EXTERNAL NAME 'upz_udr!set_column' ENGINE UDR AS 'MARKED'
^


/* Alter exist trigger... */
ALTER TRIGGER EXT_MARK_SEEN
EXTERNAL NAME 'upz_udr!set_column' ENGINE UDR AS 'SEEN'
^

/* Alter Procedure... */
/* Alter Function... */
/* Create(Add) Crant */
SET TERM ; ^

GRANT EXECUTE ON PROCEDURE EXT_ROWS TO PUBLIC;
