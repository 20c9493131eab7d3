/* Alter Package (Before Drop)... */
DROP PACKAGE BODY PK_STOCK;


