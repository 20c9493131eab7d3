alter database set default character set win1258;
create exception e_am 'Số tiền không được âm';
create domain d_ghi as varchar(60) character set utf8 default 'Kế toán trưởng' check (value <> 'Hủy bỏ');
create table ctu (id integer not null primary key,
  ten varchar(60) character set utf8 default 'Chứng từ gốc',
  ghi d_ghi,
  constraint chk_ctu_ten check (ten is null or ten <> 'Đã xoá'));
comment on table ctu is 'Chứng từ';
comment on column ctu.ten is 'Tên chứng từ';
comment on domain d_ghi is 'Ghi chú kế toán';
comment on exception e_am is 'Lỗi số tiền âm';
insert into ctu (id) values (1);
set term ^;
create procedure p_ctu returns (t varchar(60) character set utf8) as
begin
  -- Tổng hợp chứng từ
  t = 'Tổng hợp';
  if (t = '') then exception e_am;
  suspend;
end^
create trigger ctu_bi for ctu before insert as
begin
  /* Kiểm tra chứng từ */
  if (new.ten = 'Chứng từ hủy') then exception e_am;
end^
set term ;^
comment on procedure p_ctu is 'Thủ tục tổng hợp chứng từ';
