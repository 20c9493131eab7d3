create table t (a integer);
set term ^;
create procedure p (x integer) returns (y integer) as begin y = x; suspend; end^
create procedure q as begin exit; end^
create trigger t_bi for t active before insert position 0 as begin new.a = coalesce(new.a, 1); end^
set term ;^
commit;
update rdb$procedures set rdb$procedure_source = null where rdb$procedure_name in ('P', 'Q');
update rdb$triggers set rdb$trigger_source = null where rdb$trigger_name = 'T_BI';
insert into t (a) values (5);
