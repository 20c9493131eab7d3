-- The same users over the old declaration.
create function ext_sum (a smallint, b smallint) returns integer
  external name 'upz_udr!sum_int' engine udr;
create table ext_pair (id integer not null primary key, a integer, b integer, s bigint,
  total computed by (ext_sum(a, b)),
  constraint ext_pair_sum check (ext_sum(a, b) < 1000));
insert into ext_pair (id, a, b, s) values (1, 2, 3, 5);
insert into ext_pair (id, a, b, s) values (2, 4, 5, 9);
create view ext_pair_view (id, total) as select id, ext_sum(a, b) from ext_pair;
set term ^;
create procedure ext_pair_sum (id integer) returns (total bigint) as
begin
  select ext_sum(a, b) from ext_pair where id = :id into :total;
  suspend;
end^
create trigger ext_pair_s for ext_pair active before insert or update position 0 as
begin
  new.s = ext_sum(new.a, new.b);
end^
set term ;^
