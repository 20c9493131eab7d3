create role keeper set system privileges to user_management;
create role watcher;
create role plain;
