/* Create Domains... */
SET TERM ^ ;

CREATE FUNCTION F_CAP RETURNS INTEGER
 AS
 BEGIN RETURN NULL; END
^

SET TERM ; ^

CREATE DOMAIN D_SMALL AS SMALLINT;

/* Drop index IX_ITEMS_NORM for F_NORM(param list change) */
RECONNECT;

/* Drop: IX_ITEMS_NORM (TIdxData) */
DROP INDEX IX_ITEMS_NORM;

/* Alter empty function F_NORM with new param-list */
SET TERM ^ ;

ALTER FUNCTION F_NORM(X INTEGER,
SCALE INTEGER = 1)
 RETURNS INTEGER
 AS
 BEGIN RETURN NULL; END
^

/* Alter Domain: D_QTY - Check(...) */
SET TERM ; ^

ALTER DOMAIN D_QTY DROP CONSTRAINT;

ALTER TABLE ITEMS ADD LOT D_SMALL;

/* Alter Domain: D_QTY - Check(...) */
ALTER DOMAIN D_QTY ADD check (f_norm(value) < f_cap());

/* Alter Domain: D_SMALL - Check(...) */
ALTER DOMAIN D_SMALL ADD check (value < f_cap());

/* Alter Function... */
/* Alter (F_NORM) */
SET TERM ^ ;

ALTER FUNCTION F_NORM(X INTEGER,
SCALE INTEGER = 1)
 RETURNS INTEGER
 AS
begin
  return abs(x) * scale;
end
^

/* Restore function body: F_CAP */
ALTER FUNCTION F_CAP RETURNS INTEGER
 AS
begin
  return 1000;
end
^

/* Alter Function... */
/* Create index... */
SET TERM ; ^

CREATE INDEX IX_ITEMS_NORM ON ITEMS COMPUTED BY(f_norm(qty, 2));
