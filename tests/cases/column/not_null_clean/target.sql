create table account (id integer not null, code varchar(10), note varchar(20) not null);
insert into account values (1, '111', 'cash');
insert into account values (2, '112', 'bank');
