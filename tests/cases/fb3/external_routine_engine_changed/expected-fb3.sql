/* Alter Procedure... */
/* empty dependent procedure body */
/* Clear: EXT_NUM_ALL for: EXT_SEQ */
SET TERM ^ ;

ALTER PROCEDURE EXT_NUM_ALL RETURNS(ID INTEGER,
ADDED INTEGER,
MULTIPLIED INTEGER,
ROWS_ INTEGER)
 AS
 BEGIN SUSPEND; END
^

/* Alter (EXT_SEQ) */
ALTER PROCEDURE EXT_SEQ(N INTEGER)
 RETURNS(I INTEGER)
 EXTERNAL NAME 'upz_udr!gen_rows' ENGINE UDR
^

/* Restore proc. body: EXT_NUM_ALL */
ALTER PROCEDURE EXT_NUM_ALL RETURNS(ID INTEGER,
ADDED INTEGER,
MULTIPLIED INTEGER,
ROWS_ INTEGER)
 AS
begin
  for select id, ext_add(a, b), ext_mul(a, b) from ext_num into :id, :added, :multiplied do
  begin
    rows_ = (select count(*) from ext_seq(:id));
    suspend;
  end
end
^

/* Alter Function... */
/* Alter (EXT_ADD) */
ALTER FUNCTION EXT_ADD(A INTEGER,
B INTEGER)
 RETURNS INTEGER
 EXTERNAL NAME 'upz_udr!sum_int' ENGINE UDR
^

/* Alter (EXT_MUL) */
ALTER FUNCTION EXT_MUL(A INTEGER,
B INTEGER)
 RETURNS INTEGER
 AS
begin
  return a * b;
end
^

SET TERM ; ^
