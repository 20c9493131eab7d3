/* Create Procedure... */
SET TERM ^ ;

CREATE PROCEDURE P_EVEN(N INTEGER)
 RETURNS(R INTEGER)
 AS
 BEGIN SUSPEND; END
^

CREATE PROCEDURE P_ODD(N INTEGER)
 RETURNS(R INTEGER)
 AS
 BEGIN SUSPEND; END
^


/* Alter Procedure... */
/* Restore proc. body: P_EVEN */
ALTER PROCEDURE P_EVEN(N INTEGER)
 RETURNS(R INTEGER)
 AS
begin
  if (n = 0) then r = 1; else select r from p_odd(:n - 1) into :r;
  suspend;
end
^

/* Restore proc. body: P_ODD */
ALTER PROCEDURE P_ODD(N INTEGER)
 RETURNS(R INTEGER)
 AS
begin
  if (n = 0) then r = 0; else select r from p_even(:n - 1) into :r;
  suspend;
end
^

/* Alter Procedure... */
SET TERM ; ^
