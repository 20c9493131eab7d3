ALTER TABLE T ADD A INTEGER default 5 NOT NULL,
  ADD B DNN,
  ADD C INTEGER,
  ADD D INTEGER,
  ADD E VARCHAR(5);

/* Not changed: T.C added without NOT NULL: 2 rows would hold NULL in it */
/* Not changed: T.D added without NOT NULL: 2 rows would hold NULL in it */
/* Not changed: T.E added without NOT NULL: 2 rows would hold NULL in it */
ALTER TABLE U ADD F INTEGER NOT NULL;

/* Create Procedure... */
SET TERM ^ ;

CREATE PROCEDURE YEAR_TOTAL RETURNS(TOTAL INTEGER)
 AS
 BEGIN SUSPEND; END
^


/* Alter Procedure... */
/* Restore proc. body: YEAR_TOTAL */
ALTER PROCEDURE YEAR_TOTAL RETURNS(TOTAL INTEGER)
 AS
begin
  select sum(a + b + c + d) from t into :total;
  suspend;
end
^

/* Alter Procedure... */
SET TERM ; ^
