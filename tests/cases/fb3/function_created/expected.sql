/* FUNCTION F_LINE_TOTAL: needs Firebird 3 */
/* FUNCTION F_TOTAL_OF: needs Firebird 3 */
/* FUNCTION F_TWICE: needs Firebird 3 */
ALTER TABLE INVOICE ADD LINE_TOTAL COMPUTED BY (f_line_total(qty, price, code));

/* Create Procedure... */
SET TERM ^ ;

CREATE PROCEDURE P_INVOICE_TOTAL(ID INTEGER)
 RETURNS(TOTAL NUMERIC(18,2))
 AS
 BEGIN SUSPEND; END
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

/* Create Views... */

/* Alter Procedure... */
SET TERM ; ^
