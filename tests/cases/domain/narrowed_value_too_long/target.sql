create domain d_name as varchar(30);
create table item (id integer not null primary key, name d_name);
create table tag (id integer not null primary key, name d_name);
insert into item values (1, 'short');
insert into item values (2, 'this one is far too long');
insert into item values (3, null);
insert into tag values (1, 'red');
