insert into t (id, name) values (3, 'three');
insert into d values (3, 3);
