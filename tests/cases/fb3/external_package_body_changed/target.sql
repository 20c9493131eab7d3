-- The same package with the body adding and counting up.
create table ext_pkg_num (id integer not null primary key, a integer, b integer);
insert into ext_pkg_num values (1, 2, 3);
insert into ext_pkg_num values (2, 4, 5);
set term ^;
create package ext_calc as
begin
  function pair(a integer, b integer) returns integer;
  procedure steps(n integer) returns (i integer);
end^
create package body ext_calc as
begin
  function pair(a integer, b integer) returns integer
    external name 'upz_udr!sum_int' engine udr;
  procedure steps(n integer) returns (i integer)
    external name 'upz_udr!gen_rows' engine udr;
end^
create procedure ext_pkg_first (n integer) returns (i integer) as
begin
  select first 1 i from ext_calc.steps(:n) into :i;
  suspend;
end^
set term ;^
create view ext_pkg_view (id, pair) as select id, ext_calc.pair(a, b) from ext_pkg_num;
