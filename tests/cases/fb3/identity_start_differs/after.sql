insert into t (name) values ('three');
