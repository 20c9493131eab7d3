create domain d_addr as varchar(60);
create domain d_addr_short as varchar(30);
create domain d_code as smallint;
create domain d_rate as integer;
create domain d_pos as smallint default 1 not null check (value > 0);
create table party (id integer not null, name varchar(100) not null, addr d_addr, code d_code,
  qty integer default 0, note blob sub_type text, legacy varchar(40) character set none,
  amount numeric(9,3), rate d_rate, twice computed by (qty * 2),
  constraint pk_party primary key (id), constraint uq_party_name unique (name),
  constraint uq_party_qty unique (qty), constraint ck_party_qty check (qty >= 0));
create table party_ref (id integer not null primary key, party_qty integer,
  constraint fk_party_ref foreign key (party_qty) references party (qty));
create index ix_party_addr on party (addr);
create view v_party (id, name, qty) as select id, name, qty from party;
set term ^;
create procedure p_party_count returns (n integer) as
begin
  select count(*) from party where name is not null and qty >= 0 into :n;
  suspend;
end^
create trigger party_bu for party before update as
begin
  new.name = upper(new.name);
end^
set term ;^
insert into party values (1, 'an ordinary name', 'a street address within 30', 12, 100, 'a short note', 'legacy text', 1.250, 7);
insert into party values (2, 'another name', null, null, 32000, null, null, null, 1);
insert into party values (3, 'name three', '1 Main St', -5, 0, 'text', 'x', -2.5, 32000);
insert into party_ref values (1, 100);
create role clerk;
grant update (name, qty) on party to clerk;
grant references (qty) on party to clerk;
comment on column party.name is 'The party''s name';
comment on column party.qty is 'How many';
