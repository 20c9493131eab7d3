/* Alter Package (Before Drop)... */
DROP PACKAGE BODY PK_STOCK;


/* Drop Procedure... */
DROP PROCEDURE P_OLD;


/* Drop Exception... */
/* Drop: E_OLD (TExcData) */
DROP EXCEPTION E_OLD;


/* Drop table-fields... */
ALTER TABLE ITEMS DROP NOTE;


RECONNECT;

/* Drop tables... */
DROP TABLE OLD_LOG;


/* Alter Package body... */
SET TERM ^ ;

CREATE PACKAGE BODY PK_STOCK AS
begin
  function qty_of(item_id integer) returns integer as
  begin
    return (select qty from items where id = :item_id);
  end
end
^


SET TERM ; ^

