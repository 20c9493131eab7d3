alter database set default character set octets;
create exception e_bin 'x';
create domain d_key as varchar(16) character set octets;
create table blob_keys (id integer not null primary key,
  label varchar(20),
  k char(8) character set octets,
  raw d_key);
insert into blob_keys (id, k) values (1, x'A0A1A2A3A4A5A6A7');
set term ^;
create procedure p_key returns (k varchar(16) character set octets) as
begin
  k = x'00';
  suspend;
end^
set term ;^
