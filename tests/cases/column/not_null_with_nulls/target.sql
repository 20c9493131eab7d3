create table account (id integer not null, code varchar(10));
insert into account values (1, '111');
insert into account values (2, null);
