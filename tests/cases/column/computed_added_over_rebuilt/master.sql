create table test1 (id smallint not null, name varchar(20),
  twice computed by (id * 2), label computed by (name || '#' || id));
