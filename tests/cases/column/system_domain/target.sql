create table t (id integer not null primary key, who char(31) character set unicode_fss, what rdb$relation_name, note rdb$user);
insert into t values (1, 'SYSDBA', 'T', 'x');
commit;
