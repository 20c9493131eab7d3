create domain d_text as varchar(80) character set utf8 not null;
create table t (id integer not null primary key, a varchar(80) character set utf8, b d_text, c varchar(80) character set utf8);
create table u (id integer not null primary key, note d_text);
create index u_note on u (note);
create view v_t as select id, b from t;
