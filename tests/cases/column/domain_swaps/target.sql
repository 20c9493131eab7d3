create domain d_id as integer;
create domain d_name as varchar(40);
create domain d_code as varchar(12);
create table item (id integer not null, name varchar(40), code d_code, grp d_name);
insert into item values (1, 'Ban phim', 'BP', 'G1');
insert into item values (2, null, null, null);
