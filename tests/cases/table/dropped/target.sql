create table keep (id integer);
insert into keep values (1);
create table old_stuff (id integer not null, name varchar(10));
create index ix_old_name on old_stuff (name);
insert into old_stuff values (1, 'a');
