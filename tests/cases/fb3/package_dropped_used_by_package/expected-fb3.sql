/* Alter Package (Before Drop)... */
/* Drop body of package PK_REPORT (it uses what changes) */
DROP PACKAGE BODY PK_REPORT;

DROP PACKAGE PK_BASE;


/* Alter Package body... */
SET TERM ^ ;

CREATE PACKAGE BODY PK_REPORT AS
begin
  function total returns integer as
  begin
    return (select sum(qty * 2) from items);
  end
end
^


SET TERM ; ^

