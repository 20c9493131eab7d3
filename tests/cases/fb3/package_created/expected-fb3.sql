/* Create Package... */
SET TERM ^ ;

CREATE PACKAGE PK_STOCK AS
begin
  procedure stock_of(item_id integer) returns (qty integer);
  function doubled(x integer) returns integer;
end
^


/* Alter Package body... */
CREATE PACKAGE BODY PK_STOCK AS
begin
  procedure stock_of(item_id integer) returns (qty integer) as
  begin
    select qty from items where id = :item_id into :qty;
    suspend;
  end
  function doubled(x integer) returns integer as
  begin
    return x * 2;
  end
end
^


SET TERM ; ^

