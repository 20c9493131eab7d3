create table invoice (id integer not null, status smallint default 0, kind varchar(5), note varchar(20) default 'x');
insert into invoice (id, status, kind, note) values (1, 0, null, 'x');
