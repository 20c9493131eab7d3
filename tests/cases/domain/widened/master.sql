create domain d_name varchar(40);
create table t (id integer, name d_name);
insert into t values (1, 'An');
