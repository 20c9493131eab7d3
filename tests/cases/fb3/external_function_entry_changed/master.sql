-- The external function's entry point changes (a sum becomes a product); a
-- view, a computed column, a check and a PSQL procedure use it. The
-- declaration is altered alone: its users stay.
create function ext_calc (a integer, b integer) returns integer
  external name 'upz_udr!product_int' engine udr;
create table ext_line (id integer not null primary key, qty integer, price integer,
  total computed by (ext_calc(qty, price)),
  constraint ext_line_calc check (ext_calc(qty, 0) is not null or qty is null));
insert into ext_line (id, qty, price) values (1, 2, 10);
insert into ext_line (id, qty, price) values (2, 3, 7);
create view ext_line_view (id, calc) as select id, ext_calc(qty, price) from ext_line;
set term ^;
create procedure ext_line_calc (id integer) returns (calc integer) as
begin
  select ext_calc(qty, price) from ext_line where id = :id into :calc;
  suspend;
end^
set term ;^
