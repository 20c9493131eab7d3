/*  Empty EXT_ROWS_TOTAL for EXT_ROWS(param list change)  */
SET TERM ^ ;

ALTER PROCEDURE EXT_ROWS_TOTAL(N INTEGER)
 RETURNS(TOTAL BIGINT)
 AS
 BEGIN SUSPEND; END
^

ALTER TRIGGER EXT_COUNT_TOTAL
 AS Declare variable I integer;
BEGIN I = 0; END
^

/* Drop view EXT_ROWS_VIEW for EXT_ROWS(param list change) */
SET TERM ; ^

DROP VIEW EXT_ROWS_VIEW;

/* Declare EXT_ROWS with new param-list */
SET TERM ^ ;

ALTER PROCEDURE EXT_ROWS(N INTEGER)
 RETURNS(I BIGINT)
 EXTERNAL NAME 'upz_udr!gen_rows' ENGINE UDR
^

/* Alter Procedure... */
/* Alter (EXT_ROWS_TOTAL) */
ALTER PROCEDURE EXT_ROWS_TOTAL(N INTEGER)
 RETURNS(TOTAL BIGINT)
 AS
declare variable i bigint;
begin
  total = 0;
  for select i from ext_rows(:n) into :i do total = total + i;
  suspend;
end
^

/* Create Views... */
/* Create view: EXT_ROWS_VIEW (ViwData.CreateDependDef) */
SET TERM ; ^

CREATE VIEW EXT_ROWS_VIEW(
I)
 AS
select i from ext_rows(5)
;


/* Alter exist trigger... */
SET TERM ^ ;

ALTER TRIGGER EXT_COUNT_TOTAL
as
begin
  new.total = (select sum(i) from ext_rows(new.n));
end
^

SET TERM ; ^
