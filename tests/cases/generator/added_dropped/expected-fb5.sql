/* Create generator... */
CREATE GENERATOR G_NEW START WITH 1;


/* Drop generator... */
DROP GENERATOR G_OLD;
