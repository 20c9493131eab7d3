/* Drop check of domain D_EXT_SMALL for EXT_SUM(param list change) */
ALTER DOMAIN D_EXT_SMALL DROP CONSTRAINT;

/* Drop index EXT_T_SUM for EXT_SUM(param list change) */
RECONNECT;

/* Drop: EXT_T_SUM (TIdxData) */
DROP INDEX EXT_T_SUM;

/* Declare EXT_SUM with new param-list */
SET TERM ^ ;

ALTER FUNCTION EXT_SUM(A INTEGER,
B INTEGER)
 RETURNS BIGINT
 EXTERNAL NAME 'upz_udr!sum_int' ENGINE UDR
^

SET TERM ; ^

DROP VIEW EXT_V;

/* Alter Domain: D_EXT_SMALL - Check(...) */
ALTER DOMAIN D_EXT_SMALL ADD check (value is null or ext_sum(value, 0) < 1000);

/* Create Views... */
/* Create view: EXT_V (ViwData.CreateDependDef) */
CREATE VIEW EXT_V(
P)
 AS
select "ext_lower"(a, b) p from ext_t
;


/* Alter Function... */
/* Alter (ext_lower) */
SET TERM ^ ;

ALTER FUNCTION "ext_lower"(A INTEGER,
B INTEGER)
 RETURNS INTEGER
 EXTERNAL NAME 'upz_udr!product_int' ENGINE UDR
^

/* Create trigger... */
CREATE TRIGGER "ext_t_lower" FOR EXT_T
ACTIVE BEFORE UPDATE POSITION 2
EXTERNAL NAME 'upz_udr!set_column' ENGINE UDR AS 'MARKED'
^


/* Alter exist trigger... */
SET TERM ; ^

DROP TRIGGER EXT_T_MARK;

SET TERM ^ ;

CREATE TRIGGER EXT_T_MARK FOR EXT_T
INACTIVE BEFORE INSERT POSITION 7
EXTERNAL NAME 'upz_udr!set_column' ENGINE UDR AS 'MARKED'
^

/* Create index... */
SET TERM ; ^

CREATE INDEX EXT_T_SUM ON EXT_T COMPUTED BY(ext_sum(a, b));


