create role keeper set system privileges to user_management, read_raw_pages, change_shutdown_mode;
create role watcher set system privileges to monitor_any_attachment, trace_any_attachment;
create role gone set system privileges to use_gfix_utility;
