alter database set default sql security definer;
create table t (a integer);
set term ^;
create procedure p1 returns (n integer) sql security definer as begin select count(*) from t into n; suspend; end^
create procedure p2 returns (n integer) sql security invoker as begin n = 2; suspend; end^
create function f1 (x integer) returns integer sql security definer as begin return x + 1; end^
create function f9 (x integer) returns integer sql security invoker as begin return x; end^
create package k sql security definer as begin procedure q returns (n integer); end^
create package body k as begin procedure q returns (n integer) as begin n = 1; suspend; end end^
create trigger t_bi for t active before insert position 0 sql security definer as begin new.a = coalesce(new.a, 0); end^
set term ;^
insert into t values (1);
