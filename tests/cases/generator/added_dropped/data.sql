select gen_id(G_SAME, 0) from rdb$database
