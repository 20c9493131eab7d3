create table ext_mark (id integer not null primary key, marked integer, seen integer);
insert into ext_mark values (1, 0, 0);
insert into ext_mark values (2, null, 1);
set term ^;
create trigger ext_mark_seen for ext_mark active before update position 0 as
begin
  new.seen = 2;
end^
set term ;^
