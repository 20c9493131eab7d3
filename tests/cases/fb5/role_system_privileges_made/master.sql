create role keeper set system privileges to user_management, read_raw_pages;
create role watcher set system privileges to ignore_db_triggers, create_privileged_roles, replicate_into_database;
create role plain;
create role made set system privileges to use_gbak_utility;
