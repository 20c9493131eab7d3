create table ledger (id integer not null, amount numeric(18,4), rate decimal(9,3));
