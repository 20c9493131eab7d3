/* Alter Procedure... */
/* Alter (P_PLAIN) */
SET TERM ^ ;

ALTER PROCEDURE P_PLAIN(X INTEGER)
 RETURNS(Y INTEGER)
 AS
begin
  y = x + 1;
  suspend;
end
^

SET TERM ; ^
