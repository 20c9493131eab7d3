/* Alter View (Drop, Create)... */
/* Drop altered view: V_PRICE */
DROP VIEW V_PRICE;

/* Create altered view: V_PRICE */
/*  Empty P_CALLER for P_PRICE(param list change)  */
SET TERM ^ ;

ALTER PROCEDURE P_CALLER(ID INTEGER)
 RETURNS(AMOUNT INTEGER)
 AS
 BEGIN SUSPEND; END
^

ALTER TRIGGER ITEMS_BI
 AS Declare variable I integer;
BEGIN I = 0; END
^

/* Alter empty procedure P_PRICE with new param-list */
ALTER PROCEDURE P_PRICE(ID INTEGER,
FACTOR INTEGER)
 RETURNS(AMOUNT INTEGER,
QTY INTEGER)
 AS
 BEGIN SUSPEND; END
^

/* Create view: V_PRICE (ViwData.CreateDependDef) */
SET TERM ; ^

CREATE VIEW V_PRICE(
AMOUNT,
QTY)
 AS
select amount, qty from p_price(1, 1)
;

/* Alter Procedure... */
SET TERM ^ ;

ALTER PROCEDURE P_PRICE(ID INTEGER,
FACTOR INTEGER)
 RETURNS(AMOUNT INTEGER,
QTY INTEGER)
 AS
begin
  select qty * price * :factor, qty from items where id = :id into :amount, :qty;
  suspend;
end
^

/* Alter (P_CALLER) */
ALTER PROCEDURE P_CALLER(ID INTEGER)
 RETURNS(AMOUNT INTEGER)
 AS
begin
  select amount from p_price(:id, 2) into :amount;
  suspend;
end
^

/* Alter exist trigger... */
ALTER TRIGGER ITEMS_BI
as
declare variable a integer;
begin
  select amount from p_price(new.id, 1) into :a;
end
^

SET TERM ; ^
