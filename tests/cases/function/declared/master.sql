declare external function strlen cstring(255) returns integer by value entry_point 'IB_UDF_strlen' module_name 'ib_udf';
declare external function rtrim cstring(255) returns cstring(255) free_it entry_point 'IB_UDF_rtrim' module_name 'ib_udf';
create table t1 (a integer);
