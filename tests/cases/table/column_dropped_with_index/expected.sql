/* Drop Index... */
RECONNECT;

/* Drop: IX_T_OLD (TIdxData) */
DROP INDEX IX_T_OLD;


/* Drop View... */
DROP VIEW V_T;


/* Drop table-fields... */
ALTER TABLE T DROP C;

ALTER TABLE T DROP OLD;
