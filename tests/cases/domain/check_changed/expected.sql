/* Alter Domain: D_PCT - Check(...) */
ALTER DOMAIN D_PCT DROP CONSTRAINT;

ALTER DOMAIN D_PCT ADD check (value between 0 and 100);
