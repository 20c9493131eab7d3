alter database set default character set win1258;
create domain d_place as varchar(30) character set none default 'Kế toán' check (value <> 'Việt');
create table dmpb (id integer not null primary key,
  ten varchar(40) character set none default 'Phòng kế toán',
  -- the default in WIN1258 bytes, as the program writes it: 15 of them (19 in UTF-8)
  constraint chk_ten_bytes check (ten is null or ten = 'Kho' or octet_length(ten) = 15),
  noi d_place,
  ghi varchar(40) character set none check (ghi is null or ghi <> 'Hủy'),
  ma computed by ('Mã ' || id));
insert into dmpb (id, ten, noi, ghi) values (1, 'Kho', 'Hà Nội', 'x');
set term ^;
create procedure p_ten returns (t varchar(40) character set none) as
begin
  t = 'Tổng hợp';
  suspend;
end^
set term ;^
