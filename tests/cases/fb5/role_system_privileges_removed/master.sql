create role keeper set system privileges to read_raw_pages;
create role watcher;
