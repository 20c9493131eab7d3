/*  Empty P_RATED for F_RATE(param list change)  */
SET TERM ^ ;

ALTER PROCEDURE P_RATED(ID INTEGER)
 RETURNS(R INTEGER)
 AS
 BEGIN SUSPEND; END
^

/*  Empty F_RATE_PLUS for F_RATE(param list change)  */
ALTER FUNCTION F_RATE_PLUS(A INTEGER)
 RETURNS INTEGER
 AS
 BEGIN RETURN NULL; END
^

ALTER TRIGGER STOCK_BU
 AS Declare variable I integer;
BEGIN I = 0; END
^

/* Drop view V_STOCK for F_RATE(param list change) */
SET TERM ; ^

DROP VIEW V_STOCK;

/* Empty computed column: STOCK(RATED) (it uses what uses it) */
ALTER TABLE STOCK ALTER RATED COMPUTED BY (CAST(NULL AS INTEGER));

/* Drop check CHK_RATE for F_RATE(param list change) */
ALTER TABLE STOCK DROP CONSTRAINT CHK_RATE;

/* Alter empty function F_RATE with new param-list */
SET TERM ^ ;

ALTER FUNCTION F_RATE(A INTEGER,
B INTEGER = 1)
 RETURNS BIGINT
 AS
 BEGIN RETURN NULL; END
^

/* Alter Field (Computed)... */
/* Drop STOCK(RATED) for drop STOCK(RATED) */
SET TERM ; ^

ALTER TABLE STOCK DROP RATED;

ALTER TABLE STOCK ADD RATED BIGINT COMPUTED BY (f_rate(qty));


/* Create view: V_STOCK (ViwData.CreateDependDef) */
CREATE VIEW V_STOCK(
ID,
RATED)
 AS
select id, f_rate(qty) from stock
;

/* Create Check... */
ALTER TABLE STOCK ADD CONSTRAINT CHK_RATE check (f_rate(qty) >= 0);

/* Alter Procedure... */
SET TERM ^ ;

ALTER FUNCTION F_RATE(A INTEGER,
B INTEGER = 1)
 RETURNS BIGINT
 AS
begin
  return a * 10 * b;
end
^

/* Alter (P_RATED) */
ALTER PROCEDURE P_RATED(ID INTEGER)
 RETURNS(R INTEGER)
 AS
begin
  select f_rate(qty, 2) from stock where stock.id = :id into :r;
  suspend;
end
^

/* Alter Function... */
/* Alter (F_RATE_PLUS) */
ALTER FUNCTION F_RATE_PLUS(A INTEGER)
 RETURNS INTEGER
 AS
begin
  return f_rate(a, 2) + 1;
end
^

/* Alter exist trigger... */
ALTER TRIGGER STOCK_BU
as
declare variable x bigint;
begin
  x = f_rate(new.qty, 5);
end
^

SET TERM ; ^
