create table t (c varchar(10) character set utf8 collate unicode_ci);
comment on collation unicode_ci is 'case blind';
comment on character set win1252 is 'western';
