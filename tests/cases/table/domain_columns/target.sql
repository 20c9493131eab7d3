create domain d_money numeric(15,2) default 0 not null;
create domain d_name varchar(40);
create table t (id integer);
