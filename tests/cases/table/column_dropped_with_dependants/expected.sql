/* Drop table-fields... */
ALTER TABLE T DROP C;

ALTER TABLE T DROP OLD;
