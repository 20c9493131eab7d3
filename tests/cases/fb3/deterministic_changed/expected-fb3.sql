/* Create Package... */
SET TERM ^ ;

CREATE OR ALTER PACKAGE PK_RATE AS
begin
  function half(a integer) returns integer deterministic;
end
^


/* Alter Function... */
/* Alter (F_RATE) */
ALTER FUNCTION F_RATE(A INTEGER)
 RETURNS INTEGER DETERMINISTIC
 AS
begin
  return a * 10;
end
^

/* Alter Package body... */
CREATE PACKAGE BODY PK_RATE AS
begin
  function half(a integer) returns integer deterministic as
  begin
    return a / 2;
  end
end
^


SET TERM ; ^
