create domain d_qty integer default 0;
create table t (id integer, qty d_qty);
insert into t values (1, 5);
