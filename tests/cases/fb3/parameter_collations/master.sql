create collation c_num for utf8 from unicode 'NUMERIC-SORT=1';
set term ^;
create procedure p_name (a varchar(20) character set utf8 collate unicode_ci,
                         b varchar(20) character set win1252 collate pxw_intl)
  returns (r varchar(20) character set utf8 collate unicode_ci_ai) as
begin
  r = a;
  suspend;
end^
create function f_name (a varchar(20) character set utf8 collate c_num)
  returns varchar(20) character set utf8 collate unicode_ci as
begin
  return a;
end^
create package pk_names as
begin
  procedure pick (a varchar(20) character set utf8 collate unicode_ci_ai)
    returns (r varchar(20) character set utf8 collate unicode_ci);
  function same (a varchar(20) character set iso8859_1 collate de_de)
    returns varchar(20) character set iso8859_1 collate fr_fr;
end^
create package body pk_names as
begin
  procedure pick (a varchar(20) character set utf8 collate unicode_ci_ai)
    returns (r varchar(20) character set utf8 collate unicode_ci) as
  begin
    r = a;
    suspend;
  end
  function same (a varchar(20) character set iso8859_1 collate de_de)
    returns varchar(20) character set iso8859_1 collate fr_fr as
  begin
    return a;
  end
end^
set term ;^
