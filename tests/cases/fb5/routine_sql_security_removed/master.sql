create table t (a integer);
set term ^;
create procedure p1 returns (n integer) as begin select count(*) from t into n; suspend; end^
create procedure p2 returns (n integer) sql security definer as begin n = 2; suspend; end^
create function f1 (x integer) returns integer as begin return x + 1; end^
create package k as begin procedure q returns (n integer); end^
create package body k as begin procedure q returns (n integer) as begin n = 1; suspend; end end^
create trigger t_bi for t active before insert position 0 as begin new.a = coalesce(new.a, 0); end^
set term ;^
