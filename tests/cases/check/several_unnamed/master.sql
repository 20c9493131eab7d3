-- Unnamed checks carry system names (INTEG_n) that differ between the two
-- databases: the target's were made in another order, after a table that
-- first had none, and one of them is changed here; two checks have one text.
create table T (ID integer not null, A integer check (A > 0), B integer check (B > 0),
  C integer check (C > 0), check (A < B), check (C < 100), check (C < 100));
create table U (ID integer not null, X integer check (X <> 0), Y integer check (Y <> 0));
insert into T values (1, 1, 2, 3);
insert into U values (1, 1, 1);
commit;
