alter character set utf8 set default collation unicode_ci;
alter character set win1252 set default collation pxw_intl;
