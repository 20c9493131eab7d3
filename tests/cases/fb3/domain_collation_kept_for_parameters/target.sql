create domain d_name as varchar(10) character set utf8 collate unicode_ci;
set term ^;
create procedure p_find (a d_name, b type of d_name) returns (r type of d_name) as
  declare v d_name;
begin
  v = a;
  r = coalesce(v, b);
  suspend;
end^
create function f_same (a d_name) returns d_name as
begin
  return a;
end^
set term ;^
