create table t (id integer not null primary key,
  s varchar(10) character set win1252 collate win_ptbr,
  b blob sub_type text character set win1252,
  c_blob blob sub_type text computed by (cast(s as blob sub_type text)),
  c_coll varchar(10) character set win1252 computed by (s),
  c_typed computed by (s));
insert into t (id, s, b) values (1, 'a', 'b');
