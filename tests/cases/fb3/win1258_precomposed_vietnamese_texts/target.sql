alter database set default character set win1258;
create exception e_am 'x';
create domain d_ghi as varchar(60) character set utf8;
create table dmpb (id integer not null primary key,
  ten varchar(60) character set utf8,
  ghi d_ghi,
  mo varchar(60) character set utf8);
insert into dmpb (id) values (1);
set term ^;
create procedure p_ten returns (t varchar(60) character set utf8) as
begin
  t = 'x';
  suspend;
end^
set term ;^
