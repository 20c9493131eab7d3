create domain d_num integer default 0;
create domain d_code varchar(5) default 'X';
create table t (id integer not null, a d_num, b d_num default 0, c d_code, d d_code default 'X');
insert into t (id, a, b, c, d) values (1, 5, 6, 'A', 'B');
commit;
