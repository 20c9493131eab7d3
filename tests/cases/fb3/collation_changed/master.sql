create collation c1 for utf8 from unicode case insensitive 'NUMERIC-SORT=1';
create collation c2 for utf8 from unicode accent insensitive case insensitive;
create table t (id integer, a varchar(10) character set utf8 collate c2);
