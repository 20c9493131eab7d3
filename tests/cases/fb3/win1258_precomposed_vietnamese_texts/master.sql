alter database set default character set win1258;
create exception e_am 'Số tiền không được âm';
create exception e_cu 'Chức năng cũ';
create domain d_ghi as varchar(60) character set utf8 default 'Kế toán trưởng' check (value <> 'Huy');
create table dmpb (id integer not null primary key,
  ten varchar(60) character set utf8 default 'Phòng kế toán',
  ghi d_ghi,
  mo varchar(60) character set utf8 default 'Mở sổ',
  constraint chk_ten check (ten is null or ten <> 'Da xoa'),
  constraint chk_mo check (mo is null or mo <> 'Hủy bỏ'));
comment on table dmpb is 'Danh mục phòng ban: tổng hợp';
comment on column dmpb.ten is 'Tên phòng / Tên phòng';
comment on exception e_am is 'Lỗi số tiền âm';
insert into dmpb (id) values (1);
set term ^;
create procedure p_ten returns (t varchar(60) character set utf8) as
begin
  -- Tổng hợp số liệu
  t = 'Tổng hợp Tổng hợp';
  if (t = '') then exception e_am;
  suspend;
end^
set term ;^
comment on procedure p_ten is 'Thủ tục tổng hợp';
