alter database set default character set win1258;
create exception e_am 'x';
create domain d_ghi as varchar(60) character set utf8;
create table ctu (id integer not null primary key,
  ten varchar(60) character set utf8,
  ghi d_ghi);
insert into ctu (id) values (1);
set term ^;
create procedure p_ctu returns (t varchar(60) character set utf8) as
begin
  t = 'x';
  suspend;
end^
set term ;^
