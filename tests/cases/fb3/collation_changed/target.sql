create collation c1 for utf8 from unicode case insensitive;
create collation c2 for utf8 from unicode accent insensitive case insensitive;
create collation c_old for utf8 from unicode 'NUMERIC-SORT=1';
create table t (id integer, a varchar(10) character set utf8 collate c2);
insert into t values (1, 'x');
