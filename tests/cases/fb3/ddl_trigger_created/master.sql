create exception e_no_ddl 'no DDL here';
create table ddl_log (ev varchar(40), obj varchar(63));
create table t1 (a integer);
create table t2 (a integer);
set term ^;
create trigger ddl_no_drop_table active before drop table position 0 as
begin
  exception e_no_ddl;
end^
create trigger ddl_table_log active after create table or alter table position 1 as
begin
  insert into ddl_log values (rdb$get_context('DDL_TRIGGER', 'EVENT_TYPE'),
                              rdb$get_context('DDL_TRIGGER', 'OBJECT_NAME'));
end^
create trigger ddl_any inactive before any ddl statement position 5 as
begin
end^
create trigger ddl_any_after active after any ddl statement position 0 as
begin
end^
create trigger ddl_routines active before create procedure or drop function or create package body position 3 as
begin
end^
set term ;^
