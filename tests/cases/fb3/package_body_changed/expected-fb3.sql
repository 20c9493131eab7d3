/* Alter Package body... */
SET TERM ^ ;

RECREATE PACKAGE BODY PK_STOCK AS
begin
  procedure stock_of(item_id integer) returns (qty integer) as
  begin
    select coalesce(qty, 0) from items where id = :item_id into :qty;
    suspend;
  end
  function doubled(x integer) returns integer as
  begin
    return x + x;
  end
end
^


SET TERM ; ^

