select count(*) * 10 + sum(B) from T1
