create collation "КоллацияДля" for utf8 from unicode case insensitive;
create domain d_k as varchar(10) character set utf8 collate "КоллацияДля";
create table t (id integer not null primary key, c varchar(10) character set utf8 collate "КоллацияДля", k d_k);
