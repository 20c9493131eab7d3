set term ^;
create procedure p (in01 timestamp not null = 'now', in02 integer not null default 5,
  in03 varchar(10) character set win1252 not null collate pxw_intl = 'x')
  returns (r timestamp) as
begin
  r = in01;
  suspend;
end^
set term ;^
