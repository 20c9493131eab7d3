/* Drop database trigger... */
DROP TRIGGER DDL_A;

DROP TRIGGER DDL_B;

DROP TRIGGER DDL_D;


/* Create Table... */
CREATE TABLE T2(A INTEGER);



/* Create database trigger... */
SET TERM ^ ;

CREATE TRIGGER DDL_A
ACTIVE BEFORE CREATE TABLE POSITION 0
as
begin
  exception e_no_ddl;
end
^

CREATE TRIGGER DDL_B
INACTIVE AFTER ALTER TABLE OR DROP TABLE POSITION 2
as
begin
end
^

ALTER TRIGGER DDL_C
as
begin
  if (rdb$get_context('DDL_TRIGGER', 'OBJECT_NAME') = 'FORBIDDEN') then exception e_no_ddl;
end
^

CREATE TRIGGER DDL_D
ACTIVE AFTER CREATE VIEW POSITION 0
as
begin
end
^


SET TERM ; ^
