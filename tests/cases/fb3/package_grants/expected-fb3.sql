/* Create Package... */
SET TERM ^ ;

CREATE OR ALTER PACKAGE PK_STOCK AS
begin
  procedure stock_of(item_id integer) returns (qty integer);
end
^


/* Create Procedure... */
CREATE PROCEDURE REPORT RETURNS(N INTEGER)
 AS
 BEGIN SUSPEND; END
^


/* Alter Procedure... */
/* Restore proc. body: REPORT */
ALTER PROCEDURE REPORT RETURNS(N INTEGER)
 AS
begin
  select qty from pk_stock.stock_of(1) into :n;
  suspend;
end
^

/* Alter Procedure... */
/* Alter Package body... */
CREATE PACKAGE BODY PK_STOCK AS
begin
  procedure stock_of(item_id integer) returns (qty integer) as
  begin
    select qty from items where id = :item_id into :qty;
    suspend;
  end
end
^


/* DROP: -- GRANT EXECUTE ON PACKAGE PK_STOCK TO ANN */
SET TERM ; ^

REVOKE EXECUTE ON PACKAGE PK_STOCK FROM ANN;

/* DROP: -- GRANT UPDATE ON ITEMS TO PACKAGE PK_STOCK */
REVOKE UPDATE ON ITEMS FROM PACKAGE PK_STOCK;

/* Create(Add) Crant */
GRANT EXECUTE ON PACKAGE PK_STOCK TO CLERK;

GRANT EXECUTE ON PACKAGE PK_STOCK TO PROCEDURE REPORT;

GRANT SELECT ON ITEMS TO PACKAGE PK_STOCK;


