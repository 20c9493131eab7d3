create table t (id integer not null primary key,
  s varchar(10) character set win1252 collate win_ptbr,
  b blob sub_type text character set win1252,
  c_blob computed by (cast(s as blob sub_type text)),
  c_coll computed by (s),
  c_blob_coll computed by (b collate win_ptbr),
  c_typed varchar(10) character set win1252 computed by (s));
