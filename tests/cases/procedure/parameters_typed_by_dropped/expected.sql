RECONNECT;

/* Drop tables... */
SET TERM ^ ;

ALTER PROCEDURE P(A INTEGER,
B VARCHAR(10))
 RETURNS(R VARCHAR(10))
 AS
 BEGIN SUSPEND; END
^

SET TERM ; ^

DROP TABLE TT;


/* Drop domains... */
/* Drop: D_R (TDmnData) */
DROP DOMAIN D_R;

/* Drop: D_X (TDmnData) */
DROP DOMAIN D_X;

/* Alter Procedure... */
/* Alter (P) */
SET TERM ^ ;

ALTER PROCEDURE P(A INTEGER,
B VARCHAR(10))
 RETURNS(R VARCHAR(10))
 AS
begin
  r = b;
  suspend;
end
^

SET TERM ; ^
