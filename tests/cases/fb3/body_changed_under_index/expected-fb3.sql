/* Alter Function... */
/* Alter (F_NORM) */
SET TERM ^ ;

ALTER FUNCTION F_NORM(X INTEGER)
 RETURNS INTEGER
 AS
begin
  return abs(x) * 2;
end
^

/* Alter Package body... */
RECREATE PACKAGE BODY PK_KEY AS
begin
  function keyed(x integer) returns integer as
  begin
    return x + 1000;
  end
end
^


/* Rebuild index... */
/* Rebuild index IX_ITEMS_KEYED: the body of PK_KEY changes */
SET TERM ; ^

ALTER INDEX IX_ITEMS_KEYED INACTIVE;

ALTER INDEX IX_ITEMS_KEYED ACTIVE;

/* Rebuild index IX_ITEMS_NORM: the body of F_NORM changes */
ALTER INDEX IX_ITEMS_NORM INACTIVE;

ALTER INDEX IX_ITEMS_NORM ACTIVE;
