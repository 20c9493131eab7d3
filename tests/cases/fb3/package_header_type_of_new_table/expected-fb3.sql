/* Create Domains... */
CREATE DOMAIN D_AMOUNT AS NUMERIC(15,2);

/* Create table LEDGER for package PK_LEDGER */
CREATE TABLE LEDGER(ID INTEGER NOT NULL,
AMOUNT D_AMOUNT,
NOTE VARCHAR(30));


/* Create column OTHER.CODE for package PK_LEDGER */
ALTER TABLE OTHER ADD CODE VARCHAR(8);

/* Create Package... */
SET TERM ^ ;

CREATE PACKAGE PK_LEDGER AS
begin
  procedure post(id type of column ledger.id, amount type of d_amount,
    note type of column ledger.note);
  function total returns type of column ledger.amount;
  function code_len(c type of column other.code) returns integer;
end
^


SET TERM ; ^

ALTER TABLE LEDGER ADD NOTE_LEN INTEGER COMPUTED BY (pk_ledger.code_len(note));

/* Create Primary Key... */
ALTER TABLE LEDGER ADD PRIMARY KEY (ID);

/* Alter Package body... */
SET TERM ^ ;

CREATE PACKAGE BODY PK_LEDGER AS
begin
  procedure post(id type of column ledger.id, amount type of d_amount,
    note type of column ledger.note) as
  begin
    insert into ledger values (:id, :amount, :note);
  end
  function total returns type of column ledger.amount as
  begin
    return (select sum(amount) from ledger);
  end
  function code_len(c type of column other.code) returns integer as
  begin
    return char_length(c);
  end
end
^


SET TERM ; ^
