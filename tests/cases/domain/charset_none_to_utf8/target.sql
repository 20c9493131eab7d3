create domain d_text as varchar(80) character set none not null;
create table t (id integer not null primary key, a varchar(80) character set none, b d_text, c varchar(80));
insert into t values (1, 'plain', 'text', 'x');
insert into t values (2, null, 'more', 'y');
create table u (id integer not null primary key, note d_text);
create index u_note on u (note);
insert into u values (1, 'first');
insert into u values (2, 'second');
create view v_t as select id, b from t;
