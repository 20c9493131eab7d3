-- fb3-triggers
alter database set linger to 20;
create collation x_num for utf8 from unicode case insensitive 'NUMERIC-SORT=1';
alter character set win1251 set default collation pxw_cyrl;
create domain x_code varchar(20) character set utf8 collate x_num;
create table x_ddl_log (ev varchar(60), obj varchar(63), code x_code);
create sequence x_seq;
create exception x_no_ddl 'no DDL here';
create role x_role;
set term ^;
create procedure x_next returns (n bigint) as begin n = next value for x_seq; suspend; end^
create trigger x_db_connect active on connect position 0 as
begin
end^
create trigger x_db_commit inactive on transaction commit position 2 as
begin
end^
create trigger x_ddl_log_table active after create table or alter table or drop table position 0 as
begin
  insert into x_ddl_log (ev, obj) values (rdb$get_context('DDL_TRIGGER', 'EVENT_TYPE'),
                                          rdb$get_context('DDL_TRIGGER', 'OBJECT_NAME'));
end^
create trigger x_ddl_any inactive before any ddl statement position 1 as
begin
  exception x_no_ddl;
end^
set term ;^
grant create table to x_user;
grant alter any procedure to x_user with grant option;
grant drop any view to x_role;
grant usage on sequence x_seq to procedure x_next;
grant usage on exception x_no_ddl to trigger x_ddl_any;
grant insert on x_ddl_log to trigger x_ddl_log_table;
