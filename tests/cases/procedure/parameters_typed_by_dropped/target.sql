create domain d_x as integer;
create domain d_r as varchar(10);
create table tt (c varchar(10));
set term ^;
create procedure p (a type of d_x, b type of column tt.c) returns (r type of d_r) as
begin
  r = b;
  suspend;
end^
set term ;^
