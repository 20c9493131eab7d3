create table t (c varchar(20) character set utf8 collate unicode_ci, k varchar(5) character set win1252 collate win_ptbr);
