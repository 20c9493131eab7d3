create table names (n varchar(63) character set utf8);
set term ^;
create procedure p (a rdb$relation_name, b type of rdb$field_name)
  returns (r rdb$relation_name) as
begin
  r = a;
  suspend;
end^
set term ;^
