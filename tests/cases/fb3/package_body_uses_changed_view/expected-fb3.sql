/* Drop body of package PK_STOCK (it uses what changes) */
DROP PACKAGE BODY PK_STOCK;

DROP VIEW V_ITEMS;

ALTER TABLE ITEMS ALTER COLUMN QTY TYPE BIGINT;

/* Create Views... */
/* Create view: V_ITEMS (ViwData.CreateDependDef) */
CREATE VIEW V_ITEMS(
ID,
QTY)
 AS 
select id, qty * 2 from items
;


/* Alter Package body... */
SET TERM ^ ;

CREATE PACKAGE BODY PK_STOCK AS
begin
  function qty_of(item_id integer) returns integer as
  begin
    return (select qty from v_items where id = :item_id);
  end
end
^


SET TERM ; ^

