-- The same users over the old declaration.
create procedure ext_rows (n smallint) returns (i integer)
  external name 'upz_udr!gen_rows' engine udr;
create table ext_count (id integer not null primary key, n integer, total bigint);
insert into ext_count (id, n, total) values (1, 3, 6);
insert into ext_count (id, n, total) values (2, 4, 10);
create view ext_rows_view (i) as select i from ext_rows(5);
set term ^;
create procedure ext_rows_total (n integer) returns (total bigint) as
declare variable i bigint;
begin
  total = 0;
  for select i from ext_rows(:n) into :i do total = total + i;
  suspend;
end^
create trigger ext_count_total for ext_count active before insert or update position 0 as
begin
  new.total = (select sum(i) from ext_rows(new.n));
end^
set term ;^
