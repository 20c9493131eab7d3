create table names (n varchar(63) character set utf8);
set term ^;
create procedure p (a char(31) character set unicode_fss, b char(31) character set unicode_fss)
  returns (r char(31) character set unicode_fss) as
begin
  r = a;
  suspend;
end^
set term ;^
