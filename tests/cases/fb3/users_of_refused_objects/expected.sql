/* FUNCTION F_TWICE: needs Firebird 3 */
/* Create Procedure... */
SET TERM ^ ;

CREATE PROCEDURE P_PLAIN RETURNS(N INTEGER)
 AS
 BEGIN SUSPEND; END
^


/* Create Views... */
/* Create view: V_PLAIN (ViwData.CreateDependDef) */
SET TERM ; ^

CREATE VIEW V_PLAIN(
ID)
 AS
select id from items
;


/* Alter Procedure... */
/* Restore proc. body: P_PLAIN */
SET TERM ^ ;

ALTER PROCEDURE P_PLAIN RETURNS(N INTEGER)
 AS
begin
  select count(*) from items into :n;
  suspend;
end
^

/* Create Views... */

/* Alter Procedure... */
SET TERM ; ^
