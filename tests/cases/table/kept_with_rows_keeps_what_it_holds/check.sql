select id, old_code from keep order by id
select id, code, qty, keep_id from my_data order by id
select rdb$constraint_name, rdb$constraint_type, rdb$index_name from rdb$relation_constraints where rdb$relation_name in ('KEEP', 'MY_DATA') order by 1
select rdb$index_name, rdb$relation_name, rdb$unique_flag from rdb$indices where rdb$relation_name in ('KEEP', 'MY_DATA') order by 1
select rdb$trigger_name, rdb$trigger_inactive from rdb$triggers where rdb$relation_name = 'MY_DATA' order by 1
select rdb$user, rdb$privilege, rdb$grant_option from rdb$user_privileges where rdb$relation_name = 'MY_DATA' order by 1, 2
