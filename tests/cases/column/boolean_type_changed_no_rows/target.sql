create domain d_on as smallint;
create table t (id integer not null primary key, b boolean, c integer, d d_on);
create table u (id integer not null primary key, f smallint);
insert into u values (1, null);
