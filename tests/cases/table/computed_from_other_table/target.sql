create table parent (id integer not null primary key, code varchar(10));
create table child (id integer, id_master integer, pcode computed by ((select code from parent where id = id_master)));
insert into parent values (1, 'abc');
insert into child values (10, 1);
