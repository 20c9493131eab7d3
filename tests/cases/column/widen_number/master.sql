create table stock (id bigint not null, qty integer, price double precision);
