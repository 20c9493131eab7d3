create table keep (id integer not null primary key, old_code varchar(10));
create index ix_keep_old_code on keep (old_code);
create table my_data (id integer not null primary key, code varchar(10),
  qty integer check (qty > 0), keep_id integer references keep (id));
create unique index ix_my_data_code on my_data (code);
set term ^;
create trigger my_data_bi for my_data active before insert position 0 as
begin
  new.code = upper(new.code);
end^
set term ;^
grant select, insert on my_data to clerk;
insert into keep values (1, 'x');
insert into my_data values (1, 'a', 1, 1);
