create domain d_id integer not null;
create table t (id d_id);
insert into t values (1);
