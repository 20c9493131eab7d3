create domain d_t as time;
create table t (id integer, a d_t);
insert into t values (1, null);
insert into t values (2, '10:30');
