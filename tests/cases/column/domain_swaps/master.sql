create domain d_id as integer;
create domain d_name as varchar(40);
create domain d_code as varchar(12);
create table item (id d_id not null, name d_name, code varchar(12), grp d_code);
