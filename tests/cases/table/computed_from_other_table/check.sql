select id, id_master, pcode from child order by id;
