create exception e_closed 'the database is closed';
create table t1 (a integer);
insert into t1 values (1);
set term ^;
create trigger db_closed active on connect position 0 as
begin
  exception e_closed;
end^
set term ;^
