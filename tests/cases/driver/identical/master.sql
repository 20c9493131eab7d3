create domain d_money numeric(15,2) default 0 not null;
create table customer (id integer not null, name varchar(40), balance d_money);
insert into customer values (1, 'An', 10.5);
