-- Procedures the target has, given a BOOLEAN parameter in the master: added
-- as input or output, or an INTEGER one made BOOLEAN. Written for a 2.5
-- server each stays as the target has it, refused, and so does a procedure
-- that calls one with its new parameters.
create table t (a integer);
insert into t values (1);
commit;
set term ^;
create procedure p_in (x integer, b boolean) returns (y integer) as
begin
  y = case when b then x else 0 end;
  suspend;
end^
create procedure p_out (x integer) returns (y integer, ok boolean) as
begin
  y = x;
  ok = x > 0;
  suspend;
end^
create procedure p_type (x boolean) returns (y integer) as
begin
  y = case when x then 1 else 0 end;
  suspend;
end^
create procedure p_caller returns (y integer) as
begin
  select y from p_in(1, true) into :y;
  suspend;
end^
create procedure p_plain (x integer) returns (y integer) as
begin
  y = x + 1;
  suspend;
end^
set term ;^
commit;
