-- External routines with what a declaration may carry: domain and TYPE OF
-- parameters, NOT NULL, defaults, DETERMINISTIC, comments on them and their
-- parameters, grants on and to them; a package whose body routines are
-- external; a database trigger of the external engine.
create domain d_ext_qty as integer;
create table ext_stock (id integer not null primary key, qty integer, marked integer);
insert into ext_stock values (1, 3, 0);
insert into ext_stock values (2, 8, 1);
create role ext_clerk;
create function ext_sum (a d_ext_qty not null, b type of column ext_stock.qty = 1)
  returns integer deterministic
  external name 'upz_udr!sum_int' engine udr;
create procedure ext_rows (n type of d_ext_qty = 2) returns (i integer not null)
  external name 'upz_udr!gen_rows' engine udr;
set term ^;
create trigger ext_stock_mark for ext_stock active before update position 0
  external name 'upz_udr!set_column' engine udr as 'MARKED'^
create trigger ext_on_commit active on transaction commit position 0
  external name 'upz_udr!set_column' engine udr as 'MARKED'^
create package ext_pkg as
begin
  function sum_of(a integer, b integer) returns integer;
  procedure rows_of(n integer) returns (i integer);
end^
create package body ext_pkg as
begin
  function sum_of(a integer, b integer) returns integer
    external name 'upz_udr!sum_int' engine udr;
  procedure rows_of(n integer) returns (i integer)
    external name 'upz_udr!gen_rows' engine udr;
end^
set term ;^
comment on function ext_sum is 'adds two numbers';
comment on function parameter ext_sum.a is 'the first';
comment on procedure ext_rows is 'counts to n';
comment on procedure parameter ext_rows.i is 'one row';
comment on trigger ext_stock_mark is 'marks every changed row';
grant execute on function ext_sum to ext_clerk;
grant execute on procedure ext_rows to public;
grant select on ext_stock to procedure ext_rows;
grant update on ext_stock to function ext_sum;
grant execute on package ext_pkg to ext_clerk;
