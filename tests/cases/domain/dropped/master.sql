create domain d_keep integer;
create table t (id d_keep);
insert into t values (1);
