alter database set default character set win1258;
create domain d_place as varchar(30) character set none default 'Kho' check (value <> 'Việt Nam');
create table dmpb (id integer not null primary key,
  ten varchar(40) character set none default 'Phòng',
  noi d_place,
  ghi varchar(40) character set none);
insert into dmpb (id, ten, noi, ghi) values (1, 'Kho', 'Hà Nội', 'x');
set term ^;
create procedure p_ten returns (t varchar(40) character set none) as
begin
  t = 'Tổng';
  suspend;
end^
set term ;^
