alter character set utf8 set default collation unicode_ci_ai;
create table t1 (a varchar(10));
