-- A column's own default equal to its domain's is still its own: isql-fb -x
-- writes it, and a column without one over the same domain writes none.
create domain d_num integer default 0;
create domain d_code varchar(5) default 'X';
create table t (id integer not null, a d_num default 0, b d_num, c d_code default 'X', d d_code);
insert into t (id, a, b, c, d) values (1, 5, 6, 'A', 'B');
commit;
