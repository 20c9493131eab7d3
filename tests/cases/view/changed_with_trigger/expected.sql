/* Alter View (Drop, Create)... */
/* Drop altered view: V1 */
SET TERM ^ ;

ALTER TRIGGER V1_BI
 AS Declare variable I integer;
BEGIN I = 0; END
^

SET TERM ; ^

DROP TRIGGER V1_BI;

DROP VIEW V1;

/* Create altered view: V1 */
/* Create view: V1 (ViwData.CreateDependDef) */
CREATE VIEW V1(
A,
B)
 AS
select a, b from t1 where a > 1
;

SET TERM ^ ;

CREATE TRIGGER V1_BI FOR V1
ACTIVE BEFORE INSERT POSITION 0
 AS Declare variable I integer;
BEGIN I = 0; END
^

/* Alter exist trigger... */
ALTER TRIGGER V1_BI
as
begin
  insert into t1 (a, b) values (new.a, new.b);
end
^

SET TERM ; ^
