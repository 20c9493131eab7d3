select gen_id(g4, 0) from rdb$database;
