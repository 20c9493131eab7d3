create domain d_string varchar(20) character set utf8;
create domain d_wide varchar(40) character set utf8;
create domain d_text blob sub_type text character set utf8;
create table t (id integer not null primary key, a d_string collate unicode_ci, n d_string,
  k integer, added d_string collate unicode_ci_ai, w d_wide collate unicode_ci);
create table made (id integer, b d_string collate unicode_ci, m d_text collate unicode_ci);
