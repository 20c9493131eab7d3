create domain d_id integer;
create table t (id d_id);
insert into t values (1);
