create table invoice (id integer not null, status smallint default 1, kind varchar(5) default 'SALE', note varchar(20));
