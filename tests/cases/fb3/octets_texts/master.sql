alter database set default character set octets;
create exception e_bin 'Bad key: clé';
create domain d_key as varchar(16) character set octets default x'00FF10E9' check (value <> x'DEADBEEF');
create table blob_keys (id integer not null primary key,
  label varchar(20),
  k char(8) character set octets default x'0102030405060708',
  raw d_key,
  constraint chk_k check (k is null or k <> x'FFFFFFFFFFFFFFFF'));
comment on table blob_keys is 'Clés binaires (octets)';
comment on column blob_keys.k is 'Clé: 8 octets';
insert into blob_keys (id, k) values (1, x'A0A1A2A3A4A5A6A7');
set term ^;
create procedure p_key returns (k varchar(16) character set octets) as
begin
  k = x'C0FFEE';
  if (k = x'00') then exception e_bin;
  suspend;
end^
set term ;^
comment on procedure p_key is 'Clé café';
