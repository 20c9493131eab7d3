create table victim (id integer not null primary key, v varchar(20));
insert into victim values (1, 'one');
insert into victim values (2, 'two');
insert into victim values (3, 'three');
