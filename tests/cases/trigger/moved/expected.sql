/* Alter exist trigger... */
DROP TRIGGER T1_BI;

SET TERM ^ ;

CREATE TRIGGER T1_BI FOR T1
ACTIVE BEFORE INSERT POSITION 5
as
begin
  new.b = new.a;
end
^

SET TERM ; ^
