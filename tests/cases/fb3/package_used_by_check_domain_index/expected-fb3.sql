/* Alter Package (Before Drop)... */
/* Drop check of domain D_QTY for package PK_RULE */
ALTER DOMAIN D_QTY DROP CONSTRAINT;

/* Drop index IX_ITEMS_NORM for package PK_RULE */
RECONNECT;

/* Drop: IX_ITEMS_NORM (TIdxData) */
DROP INDEX IX_ITEMS_NORM;

/* Drop check CHK_ITEMS_LIM for package PK_RULE */
ALTER TABLE ITEMS DROP CONSTRAINT CHK_ITEMS_LIM;


/* Create Package... */
SET TERM ^ ;

CREATE OR ALTER PACKAGE PK_RULE AS
begin
  function norm(x integer, scale integer) returns integer;
  function lim returns integer;
end
^


/* Alter Domain: D_QTY - Check(...) */
SET TERM ; ^

ALTER DOMAIN D_QTY ADD check (pk_rule.norm(value, 1) < 1000);

/* Create Check... */
ALTER TABLE ITEMS ADD CONSTRAINT CHK_ITEMS_LIM check (qty < pk_rule.lim());

/* Alter Package body... */
SET TERM ^ ;

CREATE PACKAGE BODY PK_RULE AS
begin
  function norm(x integer, scale integer) returns integer as
  begin
    return abs(x) * scale;
  end
  function lim returns integer as
  begin
    return 100;
  end
end
^


/* Create index... */
SET TERM ; ^

CREATE INDEX IX_ITEMS_NORM ON ITEMS COMPUTED BY(pk_rule.norm(qty, 2));
