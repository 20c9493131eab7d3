create table other (a integer);
create table w (id integer);
insert into w values (1);
