/* Create Domains... */
CREATE DOMAIN D_A AS INTEGER;

/* Create Table... */
CREATE TABLE T(A D_A,
B INTEGER);



/* Create Function... */
SET TERM ^ ;

CREATE FUNCTION F_COUNT(X D_A)
 RETURNS D_A
 AS
 BEGIN RETURN NULL; END
^


/* Alter Domain: D_A - Check(...) */
SET TERM ; ^

ALTER DOMAIN D_A ADD check (value is null or f_count(value) >= 0);

/* Alter Function... */
/* Restore function body: F_COUNT */
SET TERM ^ ;

ALTER FUNCTION F_COUNT(X D_A)
 RETURNS D_A
 AS
begin
  return (select count(*) from t where a = :x);
end
^

/* Alter Function... */
SET TERM ; ^
