create domain d_short as varchar(10);
create domain d_long as varchar(30);
create table customer (id integer not null, name varchar(50), qty integer, grp d_long);
insert into customer values (1, 'a name longer than twenty characters', 100000, 'a group name of 25 chars');
