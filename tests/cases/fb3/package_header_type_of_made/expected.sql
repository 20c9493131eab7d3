/* Create Table... */
CREATE TABLE T_NEW(N NUMERIC(9,2));



ALTER TABLE T ADD C VARCHAR(12);

/* Create Views... */
/* Create view: V (ViwData.CreateDependDef) */
CREATE VIEW V(
ID,
C)
 AS
select id, c from t
;


/* Create Package... */
SET TERM ^ ;

CREATE PACKAGE PK AS
begin
  procedure p (a type of column t.c) returns (r type of column t_new.n);
  function f (a type of column t_new.n) returns type of column t.c;
  function g (a type of column v.c) returns type of column v.id;
end
^


/* Create Views... */

/* Alter Package body... */
CREATE PACKAGE BODY PK AS
begin
  procedure p (a type of column t.c) returns (r type of column t_new.n) as
  begin
    r = 1;
    suspend;
  end
  function f (a type of column t_new.n) returns type of column t.c as
  begin
    return cast(a as varchar(12));
  end
  function g (a type of column v.c) returns type of column v.id as
  begin
    return (select first 1 id from v where c = :a);
  end
end
^


SET TERM ; ^
