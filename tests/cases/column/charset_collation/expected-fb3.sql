/* Domain D_NAME not changed: COLLATE needs an update of the system tables, which the server refuses */
/* Not changed: T.A stays VARCHAR(10) instead of VARCHAR(10): a Firebird 3 server cannot change the character set of a column without rebuilding it */
/* Not changed: T.B stays VARCHAR(10) instead of VARCHAR(10): a Firebird 3 server cannot change the collation of a column without rebuilding it */
/* Not changed: T.D stays VARCHAR(10) instead of VARCHAR(10): a Firebird 3 server cannot change the character set of a column without rebuilding it */
/* Alter Procedure... */
/* Alter (P) */
SET TERM ^ ;

ALTER PROCEDURE P(X VARCHAR(10) COLLATE UNICODE_CI)
 RETURNS(Y VARCHAR(10) CHARACTER SET OCTETS)
 AS
begin y = x; suspend; end
^

SET TERM ; ^
