create table t (id integer not null primary key, a smallint, b date, c char(9) character set none, d varchar(8049),
  s1 smallint computed by (a + 1),
  s2 date computed by ('today'),
  s3 char(9) character set none computed by (c),
  s4 varchar(8049) computed by (d || 'ab'),
  s5 integer computed by (a
    + 2),
  s6 computed by (b + 1));
