insert into t (a, b, c, f) values (3, false, true, null);
insert into n (id, ok, y) values (2, null, true);
