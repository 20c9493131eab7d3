create table t (id integer not null primary key, who rdb$user, what rdb$relation_name, note char(31) character set unicode_fss);
