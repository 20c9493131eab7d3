create table stock (id integer not null, qty smallint, price float);
insert into stock values (2147483647, 32767, 1.5);
insert into stock values (-5, -1, null);
