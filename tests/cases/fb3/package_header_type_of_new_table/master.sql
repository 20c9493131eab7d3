create table other (id integer not null primary key, code varchar(8));
insert into other values (1, null);
insert into other values (2, null);
commit;
create domain d_amount as numeric(15,2);
create table ledger (id integer not null primary key, amount d_amount, note varchar(30));
set term ^;
create package pk_ledger as
begin
  procedure post(id type of column ledger.id, amount type of d_amount,
    note type of column ledger.note);
  function total returns type of column ledger.amount;
  function code_len(c type of column other.code) returns integer;
end^
create package body pk_ledger as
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
end^
set term ;^
alter table ledger add note_len computed by (pk_ledger.code_len(note));
commit;
