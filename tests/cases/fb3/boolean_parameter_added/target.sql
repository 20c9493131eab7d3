create table t (a integer);
insert into t values (1);
commit;
set term ^;
create procedure p_in (x integer) returns (y integer) as
begin
  y = x;
  suspend;
end^
create procedure p_out (x integer) returns (y integer) as
begin
  y = x;
  suspend;
end^
create procedure p_type (x integer) returns (y integer) as
begin
  y = x;
  suspend;
end^
create procedure p_caller returns (y integer) as
begin
  select y from p_in(1) into :y;
  suspend;
end^
create procedure p_plain (x integer) returns (y integer) as
begin
  y = x;
  suspend;
end^
set term ;^
commit;
