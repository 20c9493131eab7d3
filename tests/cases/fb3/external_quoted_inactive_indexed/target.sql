-- The other entry point of "ext_lower", EXT_T_MARK active, no "ext_t_lower",
-- and EXT_SUM over SMALLINT.
create function ext_sum (a smallint, b smallint) returns integer
  external name 'upz_udr!sum_int' engine udr;
create domain d_ext_small as integer check (value is null or ext_sum(value, 0) < 1000);
create function "ext_lower" (a integer, b integer) returns integer
  external name 'upz_udr!sum_int' engine udr;
create table ext_t (id integer not null primary key, a integer, b integer, marked integer, c d_ext_small);
insert into ext_t values (1, 1, 2, 0, 3);
insert into ext_t values (2, 3, 4, 1, 5);
commit;
create index ext_t_sum on ext_t computed by (ext_sum(a, b));
set term ^;
create trigger ext_t_mark for ext_t active before insert position 7
  external name 'upz_udr!set_column' engine udr as 'MARKED'^
set term ;^
create view ext_v as select "ext_lower"(a, b) p from ext_t;
