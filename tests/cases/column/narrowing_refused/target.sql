create table customer (id integer not null, name varchar(50), qty integer);
insert into customer values (1, 'a name longer than twenty characters', 100000);
