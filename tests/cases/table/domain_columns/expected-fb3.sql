/* Create Domains... */
CREATE DOMAIN D_CODE AS CHAR default 'A' check (value in ('A', 'B'));

/* Create Table... */
CREATE TABLE ACCT(ID INTEGER NOT NULL,
NAME D_NAME,
BALANCE D_MONEY,
FEE D_MONEY default 5,
KIND D_CODE);



ALTER TABLE T ADD NAME D_NAME,
  ADD CODE D_CODE;
