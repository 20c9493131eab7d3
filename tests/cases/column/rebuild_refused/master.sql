create domain d_addr as varchar(60);
create domain d_addr_short as varchar(30);
create domain d_rate as integer;
create domain d_pos as smallint not null check (value > 0);
create table party (id integer not null primary key, name varchar(20), addr d_addr_short,
  qty smallint, amount numeric(9,2), note varchar(20), rate d_pos, code varchar(2),
  constraint ck_party_qty check (qty >= 0));
create index ix_party_name on party (name);
create view v_party (id, name, qty) as select id, name, qty from party;
set term ^;
create procedure p_party_names returns (name varchar(100)) as
begin
  for select name from party into :name do suspend;
end^
set term ;^
