insert into t (a, b, c) values (3, true, true);
select * from v_on;
select * from p_count(true);
