/* Create Package... */
SET TERM ^ ;

CREATE OR ALTER PACKAGE PK_BASE AS
begin
  function scaled(x integer, factor integer) returns integer;
end
^


/* Alter Package body... */
CREATE PACKAGE BODY PK_BASE AS
begin
  function scaled(x integer, factor integer) returns integer as
  begin
    return x * factor;
  end
end
^

RECREATE PACKAGE BODY PK_REPORT AS
begin
  function total returns integer as
  begin
    return (select sum(pk_base.scaled(qty, 3)) from items);
  end
end
^


SET TERM ; ^

