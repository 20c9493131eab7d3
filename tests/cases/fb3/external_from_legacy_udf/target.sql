declare external function ext_len cstring(255) returns integer by value
  entry_point 'IB_UDF_strlen' module_name 'ib_udf';
