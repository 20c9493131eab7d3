create domain d_flag as boolean default false not null;
create table t (a integer, f d_flag);
create domain d_on as boolean default false check (value is not null);
create table u (a integer, o d_on);
