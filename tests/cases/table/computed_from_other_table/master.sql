create table parent (id integer not null primary key, code varchar(20));
create table child (id integer, id_master integer, pcode computed by ((select code from parent where id = id_master)));
