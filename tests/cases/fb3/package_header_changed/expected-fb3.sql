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


/* Create Package... */
SET TERM ^ ;

CREATE OR ALTER PACKAGE PK_STOCK AS
begin
  procedure stock_of(item_id integer, factor integer = 1) returns (qty integer);
  function doubled(x integer) returns integer;
  function tripled(x integer) returns integer;
end
^


/* Create Views... */
/* Create view: V_STOCK (ViwData.CreateDependDef) */
SET TERM ; ^

CREATE VIEW V_STOCK(
QTY)
 AS 
select s.qty from items i cross join pk_stock.stock_of(i.id) s
;


/* Alter Procedure... */
/* Alter (FIRST_STOCK) */
SET TERM ^ ;

ALTER PROCEDURE FIRST_STOCK RETURNS(N INTEGER)
 AS
begin
  execute procedure pk_stock.stock_of 1 returning_values :n;
  suspend;
end
^

/* Alter (TOTAL_DOUBLED) */
ALTER PROCEDURE TOTAL_DOUBLED RETURNS(N INTEGER)
 AS
begin
  select sum(pk_stock.doubled(qty)) from items into :n;
  suspend;
end
^

/* Alter exist trigger... */
ALTER TRIGGER ITEMS_BI
as
begin
  new.qty = coalesce(new.qty, pk_stock.doubled(0));
end
^

/* Alter Package body... */
CREATE PACKAGE BODY PK_STOCK AS
begin
  procedure stock_of(item_id integer, factor integer) returns (qty integer) as
  begin
    select qty * :factor from items where id = :item_id into :qty;
    suspend;
  end
  function doubled(x integer) returns integer as
  begin
    return x * 2;
  end
  function tripled(x integer) returns integer as
  begin
    return x * 3;
  end
end
^


SET TERM ; ^

