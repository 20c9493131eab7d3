/* Create Views... */
/* Create view: V (ViwData.CreateDependDef) */
CREATE VIEW V(
ID,
C)
 AS
select id, c from t
;


/* Create Procedure... */
SET TERM ^ ;

CREATE PROCEDURE P(A TYPE OF COLUMN V.C)
 RETURNS(R TYPE OF COLUMN V.ID)
 AS
 BEGIN SUSPEND; END
^


/* Alter Procedure... */
/* Restore proc. body: P */
ALTER PROCEDURE P(A TYPE OF COLUMN V.C)
 RETURNS(R TYPE OF COLUMN V.ID)
 AS
begin
  for select id from v where c = :a into :r do suspend;
end
^

/* Create Views... */

/* Alter Procedure... */
SET TERM ; ^
