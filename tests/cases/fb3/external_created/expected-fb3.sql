/* Create Procedure... */
SET TERM ^ ;

CREATE PROCEDURE EXT_ROWS(N INTEGER)
 RETURNS(I INTEGER)
 EXTERNAL NAME 'upz_udr!gen_rows' ENGINE UDR
^

CREATE PROCEDURE EXT_TOTAL RETURNS(TOTAL INTEGER)
 AS
 BEGIN SUSPEND; END
^


/* Create Function... */
CREATE FUNCTION EXT_SUM(A INTEGER,
B INTEGER)
 RETURNS INTEGER
 EXTERNAL NAME 'upz_udr!sum_int' ENGINE UDR
^


/* Create Views... */
/* Create view: EXT_ITEM_VIEW (ViwData.CreateDependDef) */
SET TERM ; ^

CREATE VIEW EXT_ITEM_VIEW(
ID,
QTY_PLUS_ID)
 AS
select id, ext_sum(qty, id) from ext_item
;


/* Alter Procedure... */
/* Restore proc. body: EXT_TOTAL */
SET TERM ^ ;

ALTER PROCEDURE EXT_TOTAL RETURNS(TOTAL INTEGER)
 AS
declare variable i integer;
begin
  total = 0;
  for select i from ext_rows(3) into :i do
    total = ext_sum(total, :i);
  suspend;
end
^

/* Alter Function... */
/* Create trigger... */
CREATE TRIGGER EXT_ITEM_MARK FOR EXT_ITEM
ACTIVE BEFORE INSERT OR UPDATE POSITION 5
EXTERNAL NAME 'upz_udr!set_column' ENGINE UDR AS 'MARKED'
^


/* Create Views... */

/* Alter Procedure... */
/* Alter Function... */
SET TERM ; ^
