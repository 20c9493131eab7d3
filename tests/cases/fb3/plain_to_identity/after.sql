insert into t (name) values ('new');
insert into t (name) values ('newer');
