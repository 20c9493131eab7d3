create table t (a integer, b varchar(10) default 'x', c integer, d char(1), e computed by (a + c));
insert into t (a, c) values (1, 3);
