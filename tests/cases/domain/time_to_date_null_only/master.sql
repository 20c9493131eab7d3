create domain d_t as date;
create table t (id integer, a d_t);
insert into t values (1, null);
