/*  Empty EXT_PAIR_SUM for EXT_SUM(param list change)  */
SET TERM ^ ;

ALTER PROCEDURE EXT_PAIR_SUM(ID INTEGER)
 RETURNS(TOTAL BIGINT)
 AS
 BEGIN SUSPEND; END
^

ALTER TRIGGER EXT_PAIR_S
 AS Declare variable I integer;
BEGIN I = 0; END
^

/* Drop view EXT_PAIR_VIEW for EXT_SUM(param list change) */
SET TERM ; ^

DROP VIEW EXT_PAIR_VIEW;

/* Empty computed column: EXT_PAIR(TOTAL) (it uses what uses it) */
ALTER TABLE EXT_PAIR ALTER TOTAL COMPUTED BY (CAST(NULL AS INTEGER));

/* Drop check EXT_PAIR_SUM for EXT_SUM(param list change) */
ALTER TABLE EXT_PAIR DROP CONSTRAINT EXT_PAIR_SUM;

/* Declare EXT_SUM with new param-list */
SET TERM ^ ;

ALTER FUNCTION EXT_SUM(A INTEGER,
B INTEGER)
 RETURNS BIGINT
 EXTERNAL NAME 'upz_udr!sum_int' ENGINE UDR
^

/* Alter Field (Computed)... */
/* Drop EXT_PAIR(TOTAL) for drop EXT_PAIR(TOTAL) */
SET TERM ; ^

ALTER TABLE EXT_PAIR DROP TOTAL;

ALTER TABLE EXT_PAIR ADD TOTAL BIGINT COMPUTED BY (ext_sum(a, b));


/* Create view: EXT_PAIR_VIEW (ViwData.CreateDependDef) */
CREATE VIEW EXT_PAIR_VIEW(
ID,
TOTAL)
 AS
select id, ext_sum(a, b) from ext_pair
;

/* Create Check... */
ALTER TABLE EXT_PAIR ADD CONSTRAINT EXT_PAIR_SUM check (ext_sum(a, b) < 1000);

/* Alter Procedure... */
/* Alter (EXT_PAIR_SUM) */
SET TERM ^ ;

ALTER PROCEDURE EXT_PAIR_SUM(ID INTEGER)
 RETURNS(TOTAL BIGINT)
 AS
begin
  select ext_sum(a, b) from ext_pair where id = :id into :total;
  suspend;
end
^

/* Alter exist trigger... */
ALTER TRIGGER EXT_PAIR_S
as
begin
  new.s = ext_sum(new.a, new.b);
end
^

SET TERM ; ^
