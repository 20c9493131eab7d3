create table ext_mark (id integer not null primary key, marked integer, seen integer);
insert into ext_mark values (1, 0, 0);
insert into ext_mark values (2, null, 1);
set term ^;
create procedure ext_seq (n smallint) returns (i integer) as
begin
  i = n;
  suspend;
end^
create procedure ext_seq_count (n integer) returns (c integer) as
begin
  c = (select count(*) from ext_seq(:n));
  suspend;
end^
create trigger ext_mark_seen for ext_mark active before update position 0 as
begin
  new.seen = 2;
end^
set term ;^
