SET TERM ^ ;

CREATE FUNCTION F_LINE_TOTAL(QTY INTEGER,
PRICE TYPE OF D_AMOUNT NOT NULL,
CODE TYPE OF COLUMN INVOICE.CODE = 'none')
 RETURNS NUMERIC(18,2) DETERMINISTIC
 AS
 BEGIN RETURN NULL; END
^

SET TERM ; ^

COMMENT ON FUNCTION F_LINE_TOTAL IS
'total of one line';

ALTER TABLE INVOICE ADD LINE_TOTAL NUMERIC(18,2) COMPUTED BY (f_line_total(qty, price, code));

/* Create Procedure... */
SET TERM ^ ;

CREATE PROCEDURE P_INVOICE_TOTAL(ID INTEGER)
 RETURNS(TOTAL NUMERIC(18,2))
 AS
 BEGIN SUSPEND; END
^


/* Create Function... */
CREATE FUNCTION F_TOTAL_OF(ID INTEGER)
 RETURNS NUMERIC(18,2)
 AS
 BEGIN RETURN NULL; END
^

CREATE FUNCTION F_TWICE(X INTEGER)
 RETURNS INTEGER
 AS
 BEGIN RETURN NULL; END
^


/* Create Views... */
/* Create view: V_INVOICE (ViwData.CreateDependDef) */
SET TERM ; ^

CREATE VIEW V_INVOICE(
ID,
TOTAL,
DOUBLE_QTY)
 AS
select id, f_total_of(id), f_twice(qty) from invoice
;


/* Create Check... */
ALTER TABLE INVOICE ADD CONSTRAINT CHK_QTY check (f_twice(qty) >= 0);

/* Alter Procedure... */
/* Restore proc. body: P_INVOICE_TOTAL */
SET TERM ^ ;

ALTER PROCEDURE P_INVOICE_TOTAL(ID INTEGER)
 RETURNS(TOTAL NUMERIC(18,2))
 AS
begin
  total = f_total_of(id);
  suspend;
end
^

/* Alter Function... */
/* Restore function body: F_LINE_TOTAL */
ALTER FUNCTION F_LINE_TOTAL(QTY INTEGER,
PRICE TYPE OF D_AMOUNT NOT NULL,
CODE TYPE OF COLUMN INVOICE.CODE = 'none')
 RETURNS NUMERIC(18,2) DETERMINISTIC
 AS
declare variable r numeric(18,2);
begin
  r = qty * price;
  if (code = 'none') then r = 0;
  return r;
end
^

SET TERM ; ^

COMMENT ON FUNCTION PARAMETER F_LINE_TOTAL.QTY IS
'quantity';

/* Restore function body: F_TOTAL_OF */
SET TERM ^ ;

ALTER FUNCTION F_TOTAL_OF(ID INTEGER)
 RETURNS NUMERIC(18,2)
 AS
begin
  return (select f_line_total(qty, price, code) from invoice where invoice.id = :id);
end
^

/* Restore function body: F_TWICE */
ALTER FUNCTION F_TWICE(X INTEGER)
 RETURNS INTEGER
 AS
begin
  return x * 2;
end
^

/* Create Views... */

/* Alter Procedure... */
/* Alter Function... */
/* Create(Add) Crant */
SET TERM ; ^

GRANT EXECUTE ON FUNCTION F_LINE_TOTAL TO PROCEDURE P_INVOICE_TOTAL;

GRANT EXECUTE ON FUNCTION F_TWICE TO PUBLIC;
