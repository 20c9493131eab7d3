create domain d_addr as varchar(60);
create domain d_addr_short as varchar(30);
create domain d_code as smallint;
create domain d_rate as integer;
create domain d_pos as smallint default 1 not null check (value > 0);
create table party (id integer not null, name varchar(80) not null, addr d_addr_short, code varchar(80),
  qty smallint default 0, note varchar(80), legacy varchar(40),
  amount numeric(9,2), rate d_pos, twice computed by (qty * 2),
  constraint pk_party primary key (id), constraint uq_party_name unique (name),
  constraint uq_party_qty unique (qty), constraint ck_party_qty check (qty >= 0));
create table party_ref (id integer not null primary key, party_qty smallint,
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
create role clerk;
grant update (name, qty) on party to clerk;
grant references (qty) on party to clerk;
comment on column party.name is 'The party''s name';
comment on column party.qty is 'How many';
