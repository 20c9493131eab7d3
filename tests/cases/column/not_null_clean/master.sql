create table account (id integer not null, code varchar(10) not null, note varchar(20));
