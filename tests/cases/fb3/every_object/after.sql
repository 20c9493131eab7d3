insert into every_identity (name) values ('after');
insert into every_identity_child (done) values (true);
insert into udr_item (id, qty) values (3, 1);
