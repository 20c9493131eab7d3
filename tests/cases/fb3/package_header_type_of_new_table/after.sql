execute procedure pk_ledger.post(1, 12.5, 'first');
select pk_ledger.total(), pk_ledger.code_len('abc') from rdb$database;
select note_len from ledger;
