/* Create Package... */
SET TERM ^ ;

CREATE PACKAGE PK_STOCK AS
begin
  function doubled(x integer) returns integer;
end
^


SET TERM ; ^

ALTER TABLE ITEMS ADD OK BOOLEAN default true;

ALTER TABLE ITEMS ADD Q4 BIGINT COMPUTED BY (pk_stock.doubled(qty) * 2);

/* Create Procedure... */
SET TERM ^ ;

CREATE PROCEDURE P_CALLER RETURNS(Y INTEGER)
 AS
 BEGIN SUSPEND; END
^

CREATE PROCEDURE P_PLAIN RETURNS(N INTEGER)
 AS
 BEGIN SUSPEND; END
^

CREATE PROCEDURE P_TWICE(X INTEGER)
 RETURNS(Y INTEGER)
 AS
 BEGIN SUSPEND; END
^


/* Create Function... */
CREATE FUNCTION F_TWICE(X INTEGER)
 RETURNS INTEGER
 AS
 BEGIN RETURN NULL; END
^


/* Create Views... */
/* Create view: V_TWICE (ViwData.CreateDependDef) */
SET TERM ; ^

CREATE VIEW V_TWICE(
ID,
Q2)
 AS
select id, f_twice(qty) from items
;

/* Create view: V_OVER (ViwData.CreateDependDef) */
CREATE VIEW V_OVER(
ID)
 AS
select id from v_twice
;

/* Create view: V_PLAIN (ViwData.CreateDependDef) */
CREATE VIEW V_PLAIN(
ID)
 AS
select id from items
;


/* Create Check... */
ALTER TABLE ITEMS ADD CONSTRAINT CHK_TWICE check (f_twice(qty) < 1000);

/* Alter Procedure... */
/* Restore proc. body: P_CALLER */
SET TERM ^ ;

ALTER PROCEDURE P_CALLER RETURNS(Y INTEGER)
 AS
begin
  select y from p_twice(1) into :y;
  suspend;
end
^

/* Restore proc. body: P_PLAIN */
ALTER PROCEDURE P_PLAIN RETURNS(N INTEGER)
 AS
begin
  select count(*) from items into :n;
  suspend;
end
^

/* Restore proc. body: P_TWICE */
ALTER PROCEDURE P_TWICE(X INTEGER)
 RETURNS(Y INTEGER)
 AS
begin
  y = f_twice(x);
  suspend;
end
^

/* Alter Function... */
/* Restore function body: F_TWICE */
ALTER FUNCTION F_TWICE(X INTEGER)
 RETURNS INTEGER
 AS
begin
  return x * 2;
end
^

/* Create trigger... */
CREATE TRIGGER ITEMS_BI FOR ITEMS
ACTIVE BEFORE INSERT POSITION 0
as
begin
  new.qty = coalesce(new.qty, pk_stock.doubled(0));
end
^

CREATE TRIGGER ITEMS_BU FOR ITEMS
ACTIVE BEFORE UPDATE POSITION 0
as
begin
  if (new.ok is not true) then new.qty = 0;
end
^


/* Create Views... */

/* Alter Procedure... */
/* Alter Package body... */
CREATE PACKAGE BODY PK_STOCK AS
begin
  function doubled(x integer) returns integer as
  begin
    return x * 2;
  end
end
^


/* Alter Function... */
/* Create index... */
SET TERM ; ^

CREATE INDEX ITEMS_BY_TWICE ON ITEMS COMPUTED BY(f_twice(qty));


/* Create(Add) Crant */
GRANT EXECUTE ON PROCEDURE P_TWICE TO PROCEDURE P_CALLER;

GRANT SELECT ON ITEMS TO PROCEDURE P_CALLER;

GRANT SELECT ON V_OVER TO PUBLIC;


