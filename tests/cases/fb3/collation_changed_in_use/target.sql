create collation c_used for utf8 from unicode case insensitive;
create collation c_dom for utf8 from unicode case insensitive;
create domain d_code varchar(10) character set utf8 collate c_dom;
create table t (id integer, a varchar(10) character set utf8 collate c_used, b d_code);
insert into t values (1, 'x', 'y');
