create table t (c varchar(20) character set unicode_fss, n integer);
create domain d_name as varchar(10) character set unicode_fss;
