ALTER TABLE T1 ADD C INTEGER;

/* Alter View (Drop, Create)... */
/* Drop altered view: V_MID */
DROP VIEW V_TOP;

DROP VIEW V_MID;

/* Create altered view: V_MID */
/* Create view: V_MID (ViwData.CreateDependDef) */
CREATE VIEW V_MID(
A,
B,
C)
 AS
select a, b, c from t1 where a > 0
;

/* Drop altered view: V_TOP */
/* Create altered view: V_TOP */
/* Create view: V_TOP (ViwData.CreateDependDef) */
CREATE VIEW V_TOP(
A,
C)
 AS
select a, c from v_mid
;
