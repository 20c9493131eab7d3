create sequence g;
create table t (id integer, c computed by (gen_id(g, 0) + id));
insert into t (id) values (1);
