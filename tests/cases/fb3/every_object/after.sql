insert into every_identity (name) values ('after');
insert into every_identity_child (done) values (true);
