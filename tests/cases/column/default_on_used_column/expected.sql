/* Empty P_TOTAL for drop PRICE(AMOUNT) */
SET TERM ^ ;

ALTER PROCEDURE P_TOTAL RETURNS(TOTAL NUMERIC(18,2))
 AS
 BEGIN SUSPEND; END
^

SET TERM ; ^

DROP VIEW V_PRICE;

ALTER TABLE PRICE ALTER COLUMN AMOUNT SET default 0;

/* Create Views... */
/* Create view: V_PRICE (ViwData.CreateDependDef) */
CREATE VIEW V_PRICE(
ID,
AMOUNT)
 AS
select id, amount from price
;


/* Alter Procedure... */
/* Alter (P_TOTAL) */
SET TERM ^ ;

ALTER PROCEDURE P_TOTAL RETURNS(TOTAL NUMERIC(18,2))
 AS
begin
  select sum(amount) from price into :total;
  suspend;
end
^

SET TERM ; ^
