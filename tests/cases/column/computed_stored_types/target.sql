create table t (id integer not null primary key, a smallint, b date, c char(9) character set none, d varchar(8049),
  s1 computed by (a + 1),
  s6 computed by (b + 1));
insert into t (id, a, b, c, d) values (1, 2, date '2020-01-02', 'abc', 'def');
commit;
