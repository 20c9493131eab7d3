alter character set utf8 set default collation unicode_ci_ai;
alter character set iso8859_1 set default collation fr_fr;
