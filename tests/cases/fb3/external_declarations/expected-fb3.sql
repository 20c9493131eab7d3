/* Create Package... */
SET TERM ^ ;

CREATE PACKAGE EXT_PKG AS
begin
  function sum_of(a integer, b integer) returns integer;
  procedure rows_of(n integer) returns (i integer);
end
^


/* Create Procedure... */
CREATE PROCEDURE EXT_ROWS(N TYPE OF D_EXT_QTY = 2)
 RETURNS(I INTEGER NOT NULL)
 EXTERNAL NAME 'upz_udr!gen_rows' ENGINE UDR
^

SET TERM ; ^

COMMENT ON PROCEDURE EXT_ROWS IS
'counts to n';

COMMENT ON PROCEDURE PARAMETER EXT_ROWS.I IS
'one row';


/* Create Function... */
SET TERM ^ ;

CREATE FUNCTION EXT_SUM(A D_EXT_QTY NOT NULL,
B TYPE OF COLUMN EXT_STOCK.QTY = 1)
 RETURNS INTEGER DETERMINISTIC
 EXTERNAL NAME 'upz_udr!sum_int' ENGINE UDR
^

SET TERM ; ^

COMMENT ON FUNCTION EXT_SUM IS
'adds two numbers';

COMMENT ON FUNCTION PARAMETER EXT_SUM.A IS
'the first';


/* Alter Procedure... */
/* Alter Function... */
/* Create trigger... */
SET TERM ^ ;

CREATE TRIGGER EXT_STOCK_MARK FOR EXT_STOCK
ACTIVE BEFORE UPDATE POSITION 0
EXTERNAL NAME 'upz_udr!set_column' ENGINE UDR AS 'MARKED'
^

SET TERM ; ^

COMMENT ON TRIGGER EXT_STOCK_MARK IS
'marks every changed row';


/* Alter Procedure... */
/* Alter Package body... */
SET TERM ^ ;

CREATE PACKAGE BODY EXT_PKG AS
begin
  function sum_of(a integer, b integer) returns integer
    external name 'upz_udr!sum_int' engine udr;
  procedure rows_of(n integer) returns (i integer)
    external name 'upz_udr!gen_rows' engine udr;
end
^


/* Alter Function... */
/* Create(Add) Crant */
SET TERM ; ^

GRANT EXECUTE ON FUNCTION EXT_SUM TO EXT_CLERK;

GRANT EXECUTE ON PACKAGE EXT_PKG TO EXT_CLERK;

GRANT EXECUTE ON PROCEDURE EXT_ROWS TO PUBLIC;

GRANT SELECT ON EXT_STOCK TO PROCEDURE EXT_ROWS;

GRANT UPDATE ON EXT_STOCK TO FUNCTION EXT_SUM;


/* Create database trigger... */
SET TERM ^ ;

CREATE TRIGGER EXT_ON_COMMIT
ACTIVE ON TRANSACTION COMMIT
 POSITION 0
EXTERNAL NAME 'upz_udr!set_column' ENGINE UDR AS 'MARKED'
^


SET TERM ; ^
