/* Alter Procedure... */
/* empty dependent procedure body */
/* Clear: EXT_STEP_FIRST for: EXT_STEPS */
SET TERM ^ ;

ALTER PROCEDURE EXT_STEP_FIRST(ID INTEGER)
 RETURNS(I INTEGER)
 AS
 BEGIN SUSPEND; END
^

/* Alter (EXT_STEPS) */
ALTER PROCEDURE EXT_STEPS(N INTEGER)
 RETURNS(I INTEGER)
 EXTERNAL NAME 'upz_udr!count_down' ENGINE UDR
^

/* Alter (EXT_STEP_FIRST) */
ALTER PROCEDURE EXT_STEP_FIRST(ID INTEGER)
 RETURNS(I INTEGER)
 AS
begin
  select first 1 s.i from ext_step t, ext_steps(t.n) s where t.id = :id into :i;
  suspend;
end
^

SET TERM ; ^
