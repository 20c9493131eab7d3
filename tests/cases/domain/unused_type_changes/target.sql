create domain d_code as varchar(20);
create domain d_name as varchar(40) character set utf8 default 'x' collate unicode;
create domain d_note as varchar(80) character set none;
create domain d_flag as smallint default 0;
create domain d_count as bigint check (value >= 0);
create domain d_day as time;
create table t (id integer not null primary key, a varchar(10));
insert into t values (1, 'one');
comment on domain d_code is 'a code';
