create domain d_code char(3) default 'ABC';
create table t (id integer not null, code d_code);
insert into t (id) values (1);
