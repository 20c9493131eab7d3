-- External routines and triggers that nothing else uses, a PSQL trigger made
-- external, and a PSQL procedure made external with other parameters while a
-- procedure calls it. A Firebird 3 target gets them as declared; a script for a
-- 2.5 server, which has no external engines, leaves each of them out with
-- the reason (and the grant on the procedure with it).
create table ext_mark (id integer not null primary key, marked integer, seen integer);
insert into ext_mark values (1, 0, 0);
insert into ext_mark values (2, null, 1);
create function ext_sum (a integer, b integer) returns integer
  external name 'upz_udr!sum_int' engine udr;
create procedure ext_rows (n integer) returns (i integer)
  external name 'upz_udr!gen_rows' engine udr;
create procedure ext_seq (n integer) returns (i integer)
  external name 'upz_udr!gen_rows' engine udr;
set term ^;
create procedure ext_seq_count (n integer) returns (c integer) as
begin
  c = (select count(*) from ext_seq(:n));
  suspend;
end^
create trigger ext_mark_new for ext_mark active before insert position 0
  external name 'upz_udr!set_column' engine udr as 'MARKED'^
create trigger ext_mark_seen for ext_mark active before update position 0
  external name 'upz_udr!set_column' engine udr as 'SEEN'^
set term ;^
grant execute on procedure ext_rows to public;
