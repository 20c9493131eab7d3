/* Create Domains... */
CREATE DOMAIN D_FLAG AS BOOLEAN default false;

CREATE DOMAIN D_YES AS BOOLEAN default true NOT NULL check (value is not null);

/* Create Table... */
CREATE TABLE N(ID INTEGER NOT NULL,
OK BOOLEAN,
Y D_YES);


ALTER TABLE N ADD FLAG_SET BOOLEAN COMPUTED BY (ok is true);


ALTER TABLE T ADD B BOOLEAN default true,
  ADD C BOOLEAN,
  ADD F D_FLAG;

/* Create Procedure... */
SET TERM ^ ;

CREATE PROCEDURE P(X BOOLEAN = true)
 RETURNS(Y BOOLEAN)
 AS
 BEGIN SUSPEND; END
^


/* Create Primary Key... */
SET TERM ; ^

ALTER TABLE N ADD PRIMARY KEY (ID);

/* Create Check... */
ALTER TABLE T ADD check (c is not false);

/* Alter Procedure... */
/* Restore proc. body: P */
SET TERM ^ ;

ALTER PROCEDURE P(X BOOLEAN = true)
 RETURNS(Y BOOLEAN)
 AS
begin
  y = not x;
  suspend;
end
^

/* Alter Procedure... */
SET TERM ; ^
