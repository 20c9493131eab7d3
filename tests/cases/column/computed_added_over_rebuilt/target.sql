create table test1 (id integer not null, name varchar(20));
insert into test1 values (1, 'one');
insert into test1 values (-300, null);
