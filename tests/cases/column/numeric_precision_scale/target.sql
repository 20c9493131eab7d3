create table ledger (id integer not null, amount numeric(15,2), rate decimal(6,3));
insert into ledger values (1, 1234567890123.45, 123.456);
insert into ledger values (2, -0.01, null);
