create domain d_pct numeric(5,2) check (value between 0 and 100);
create table t (id integer, pct d_pct);
insert into t values (1, 50);
