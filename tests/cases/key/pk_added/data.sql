select count(*) from T1 where ID in (1, 2)
