/* Alter Domain: D_N - Check(...) */
ALTER DOMAIN D_N DROP CONSTRAINT;

ALTER DOMAIN D_N ADD check (value is null or value > 0);

ALTER TABLE T1 ALTER COLUMN B TYPE INTEGER;

/* Drop table-fields... */
ALTER TABLE T2 DROP N;

ALTER DOMAIN D_K DROP CONSTRAINT;

ALTER TABLE T2 DROP K;


/* Drop domains... */
/* Drop: D_K (TDmnData) */
DROP DOMAIN D_K;
