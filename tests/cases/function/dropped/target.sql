create table t1 (a integer);
declare external function strlen cstring(255) returns integer by value entry_point 'IB_UDF_strlen' module_name 'ib_udf';
