insert into t (name) values ('a');
insert into t (id, name) values (500, 'b');
insert into u (b) values (false);
update w set ref_id = 500;
