/*  Empty P_CALLER for P_IN(param list change)  */
SET TERM ^ ;

ALTER PROCEDURE P_CALLER RETURNS(Y INTEGER)
 AS
 BEGIN SUSPEND; END
^

/* Alter empty procedure P_IN with new param-list */
ALTER PROCEDURE P_IN(X INTEGER,
B BOOLEAN)
 RETURNS(Y INTEGER)
 AS
 BEGIN SUSPEND; END
^

/* Alter Procedure... */
ALTER PROCEDURE P_IN(X INTEGER,
B BOOLEAN)
 RETURNS(Y INTEGER)
 AS
begin
  y = case when b then x else 0 end;
  suspend;
end
^

/* Alter (P_CALLER) */
ALTER PROCEDURE P_CALLER RETURNS(Y INTEGER)
 AS
begin
  select y from p_in(1, true) into :y;
  suspend;
end
^

/* Alter (P_OUT) */
ALTER PROCEDURE P_OUT(X INTEGER)
 RETURNS(Y INTEGER,
OK BOOLEAN)
 AS
begin
  y = x;
  ok = x > 0;
  suspend;
end
^

/* Alter (P_PLAIN) */
ALTER PROCEDURE P_PLAIN(X INTEGER)
 RETURNS(Y INTEGER)
 AS
begin
  y = x + 1;
  suspend;
end
^

/* Alter (P_TYPE) */
ALTER PROCEDURE P_TYPE(X BOOLEAN)
 RETURNS(Y INTEGER)
 AS
begin
  y = case when x then 1 else 0 end;
  suspend;
end
^

SET TERM ; ^
