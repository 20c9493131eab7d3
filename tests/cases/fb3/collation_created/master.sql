create collation c_num for utf8 from unicode case insensitive 'NUMERIC-SORT=1';
create collation c_ai for utf8 from unicode_ci accent insensitive;
create collation c_pad for iso8859_1 from fr_fr pad space;
create collation c_nopad for win1252 from pxw_intl no pad case insensitive accent insensitive;
create domain d_name varchar(20) character set utf8 collate c_num;
create table t (id integer, a varchar(10) character set utf8 collate c_ai, b d_name, c varchar(5) character set iso8859_1 collate c_pad);
alter character set win1252 set default collation c_nopad;
