create domain d_addr as varchar(60);
create domain d_addr_short as varchar(30);
create domain d_rate as integer;
create domain d_pos as smallint not null check (value > 0);
create table party (id integer not null primary key, name varchar(100), addr d_addr,
  qty integer, amount numeric(9,3), note blob sub_type text, rate d_rate, code smallint,
  constraint ck_party_qty check (qty >= 0));
create index ix_party_name on party (name);
create view v_party (id, name, qty) as select id, name, qty from party;
set term ^;
create procedure p_party_names returns (name varchar(100)) as
begin
  for select name from party into :name do suspend;
end^
set term ;^
insert into party values (1, 'a name that is longer than the twenty characters', 'an address that is longer than thirty characters', 40000, 1.255, 'a note that is much longer than the twenty characters the new type has', 0, 123);
insert into party values (2, 'short', 'short', 5, 1.25, 'short', null, 5);
insert into party values (3, 'also longer than twenty characters', 'ok', 70000, 2.001, 'short', 3, 7);
