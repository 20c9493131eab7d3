/* Create Domains... */
CREATE DOMAIN D_ON AS BOOLEAN default true;

ALTER TABLE T ADD B BOOLEAN default false,
  ADD C D_ON;

/* Create Procedure... */
SET TERM ^ ;

CREATE PROCEDURE P_COUNT(FLAG BOOLEAN)
 RETURNS(N INTEGER)
 AS
 BEGIN SUSPEND; END
^


/* Create Views... */
/* Create view: V_ON (ViwData.CreateDependDef) */
SET TERM ; ^

CREATE VIEW V_ON(
A)
 AS
select a from t where b is true and c is not false
;


/* Alter Procedure... */
/* Restore proc. body: P_COUNT */
SET TERM ^ ;

ALTER PROCEDURE P_COUNT(FLAG BOOLEAN)
 RETURNS(N INTEGER)
 AS
begin
  select count(*) from t where b is not distinct from :flag into :n;
  suspend;
end
^

/* Create trigger... */
CREATE TRIGGER T_BI FOR T
ACTIVE BEFORE INSERT POSITION 0
as
begin
  if (new.a is null) then new.b = false;
end
^


/* Create Views... */

/* Alter Procedure... */
SET TERM ; ^
