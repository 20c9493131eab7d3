-- A function, a procedure and a trigger of the UDR engine (the tests' module
-- upz_udr), with a view and a PSQL procedure that use them, on a table with
-- rows. The target has only the table and its rows.
create table ext_item (id integer not null primary key, qty integer, marked integer);
insert into ext_item values (1, 5, null);
insert into ext_item values (2, 7, 0);
create function ext_sum (a integer, b integer) returns integer
  external name 'upz_udr!sum_int' engine udr;
create procedure ext_rows (n integer) returns (i integer)
  external name 'upz_udr!gen_rows' engine udr;
set term ^;
create trigger ext_item_mark for ext_item active before insert or update position 5
  external name 'upz_udr!set_column' engine udr as 'MARKED'^
create procedure ext_total returns (total integer) as
declare variable i integer;
begin
  total = 0;
  for select i from ext_rows(3) into :i do
    total = ext_sum(total, :i);
  suspend;
end^
set term ;^
create view ext_item_view (id, qty_plus_id) as
  select id, ext_sum(qty, id) from ext_item;
