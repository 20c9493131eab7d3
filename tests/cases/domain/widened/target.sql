create domain d_name varchar(20);
create table t (id integer, name d_name);
insert into t values (1, 'An');
