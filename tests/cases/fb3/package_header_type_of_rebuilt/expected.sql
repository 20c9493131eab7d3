/* Rebuild Field: T.C: (INTEGER -> SMALLINT)... */
/* Drop package PK (its header uses what changes) */
/* Empty P_NEXT for package PK */
SET TERM ^ ;

ALTER PROCEDURE P_NEXT(A INTEGER)
 RETURNS(R INTEGER)
 AS
 BEGIN SUSPEND; END
^

SET TERM ; ^

DROP PACKAGE PK;

ALTER TABLE T ADD RB$C SMALLINT;

ALTER TABLE T ALTER COLUMN RB$C POSITION 2;

UPDATE T SET RB$C = CAST(C AS TYPE OF COLUMN T.RB$C)
  WHERE RB$C IS NULL AND C IS NOT NULL;

SET TERM ^ ;

EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS(SELECT 1 FROM T WHERE RB$C IS NULL AND C IS NOT NULL)) THEN
    EXECUTE STATEMENT 'ALTER TABLE T DROP C';
END
^

SET TERM ; ^

ALTER TABLE T ALTER COLUMN RB$C TO C;


/* Create Package... */
SET TERM ^ ;

CREATE PACKAGE PK AS
begin
  function f (a type of column t.c) returns type of column t.c;
end
^


/* Alter Procedure... */
/* Alter (P_NEXT) */
ALTER PROCEDURE P_NEXT(A INTEGER)
 RETURNS(R INTEGER)
 AS
begin
  r = pk.f(a);
  suspend;
end
^

/* Alter Package body... */
CREATE PACKAGE BODY PK AS
begin
  function f (a type of column t.c) returns type of column t.c as
  begin
    return a + 1;
  end
end
^


/* Create(Add) Crant */
SET TERM ; ^

GRANT EXECUTE ON PACKAGE PK TO PUBLIC;
