create table t (c varchar(10) character set utf8 collate unicode_ci);
comment on collation utf8 is 'stale';
