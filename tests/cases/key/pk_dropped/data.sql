select count(*) from T1
