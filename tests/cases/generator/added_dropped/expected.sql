/* Create generator... */
CREATE GENERATOR G_NEW;


/* Drop generator... */
DROP GENERATOR G_OLD;
