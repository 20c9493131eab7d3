create domain dnn integer default 7 not null;
create domain dnn0 integer not null;
create table t (id integer not null);
create table u (id integer not null);
insert into t values (1);
insert into t values (2);
