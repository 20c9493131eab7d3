create domain d_string varchar(20) character set utf8;
create domain d_wide varchar(40) character set utf8;
create domain d_text blob sub_type text character set utf8;
create table t (id integer not null primary key, a d_string, n d_string collate unicode_ci,
  k varchar(5), w d_string collate unicode_ci);
insert into t (id, a, n, k, w) values (1, 'Ab', 'Cd', '12', 'Wx');
insert into t (id, a, n, k) values (2, null, 'ef', null);
