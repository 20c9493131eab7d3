select id, cast(a as varchar(60)), cast(b as varchar(60)), cast(d as varchar(60)) from t order by id
