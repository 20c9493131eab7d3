create table t (id integer not null primary key, a varchar(8000), b varchar(8000));
insert into t values (1, 'a', 'b');
