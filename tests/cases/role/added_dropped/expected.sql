/* Creating roles */
/* Role: R_NEW, Owner: SYSDBA */
CREATE ROLE R_NEW;


/* Dropping roles */
DROP ROLE R_OLD;
