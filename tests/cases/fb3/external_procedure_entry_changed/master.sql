-- The external procedure's entry point changes (counting up becomes counting
-- down) with the same parameters; a view and a PSQL procedure read it, and a
-- table's rows are kept.
create table ext_step (id integer not null primary key, n integer);
insert into ext_step values (1, 3);
insert into ext_step values (2, 4);
create procedure ext_steps (n integer) returns (i integer)
  external name 'upz_udr!count_down' engine udr;
create view ext_first_step (i) as select first 1 i from ext_steps(5);
set term ^;
create procedure ext_step_first (id integer) returns (i integer) as
begin
  select first 1 s.i from ext_step t, ext_steps(t.n) s where t.id = :id into :i;
  suspend;
end^
set term ;^
