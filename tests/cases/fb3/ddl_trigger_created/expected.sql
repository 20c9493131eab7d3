/* Create Table... */
CREATE TABLE DDL_LOG(EV VARCHAR(40),
OBJ VARCHAR(63));


CREATE TABLE T2(A INTEGER);



/* Create Exception... */
CREATE EXCEPTION E_NO_DDL 'no DDL here';


