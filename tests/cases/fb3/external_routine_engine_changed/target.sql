create table ext_num (id integer not null primary key, a integer, b integer);
insert into ext_num values (1, 2, 3);
insert into ext_num values (2, 4, 5);
create function ext_mul (a integer, b integer) returns integer
  external name 'upz_udr!product_int' engine udr;
set term ^;
create function ext_add (a integer, b integer) returns integer as
begin
  return a + b;
end^
create procedure ext_seq (n integer) returns (i integer) as
begin
  i = 1;
  while (i <= n) do
  begin
    suspend;
    i = i + 1;
  end
end^
create procedure ext_num_all returns (id integer, added integer, multiplied integer, rows_ integer) as
begin
  for select id, ext_add(a, b), ext_mul(a, b) from ext_num into :id, :added, :multiplied do
  begin
    rows_ = (select count(*) from ext_seq(:id));
    suspend;
  end
end^
set term ;^
create view ext_num_view (id, added, multiplied) as
  select id, ext_add(a, b), ext_mul(a, b) from ext_num;
