create domain d_flag as smallint default 0 not null;
create table t (a integer, f d_flag);
insert into t values (1, 0);
create domain d_on as boolean default true;
create table u (a integer, o d_on);
insert into u values (1, true);
