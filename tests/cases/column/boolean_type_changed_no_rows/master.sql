create domain d_on as boolean;
create table t (id integer not null primary key, b integer, c boolean, d d_on);
create table u (id integer not null primary key, f boolean);
