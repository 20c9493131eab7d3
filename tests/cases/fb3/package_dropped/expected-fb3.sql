/* Alter Package (Before Drop)... */
/* Empty FIRST_STOCK for package PK_STOCK */
SET TERM ^ ;

ALTER PROCEDURE FIRST_STOCK RETURNS(N INTEGER)
 AS
 BEGIN SUSPEND; END
^

/* Empty TOTAL_DOUBLED for package PK_STOCK */
ALTER PROCEDURE TOTAL_DOUBLED RETURNS(N INTEGER)
 AS
 BEGIN SUSPEND; END
^

ALTER TRIGGER ITEMS_BI
 AS Declare variable I integer;
BEGIN I = 0; END
^

/* Drop view V_STOCK for package PK_STOCK */
SET TERM ; ^

DROP VIEW V_STOCK;

DROP PACKAGE PK_STOCK;


/* Drop Procedure... */
DROP PROCEDURE FIRST_STOCK;


/* Drop Trigger... */
DROP TRIGGER ITEMS_BI;


/* Alter Procedure... */
/* Alter (TOTAL_DOUBLED) */
SET TERM ^ ;

ALTER PROCEDURE TOTAL_DOUBLED RETURNS(N INTEGER)
 AS
begin
  select sum(qty * 2) from items into :n;
  suspend;
end
^

SET TERM ; ^

