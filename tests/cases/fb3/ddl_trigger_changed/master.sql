create exception e_no_ddl 'no DDL here';
create table t1 (a integer);
create table t2 (a integer);
set term ^;
create trigger ddl_a active before create table position 0 as
begin
  exception e_no_ddl;
end^
create trigger ddl_b inactive after alter table or drop table position 2 as
begin
end^
create trigger ddl_c active before any ddl statement position 0 as
begin
  if (rdb$get_context('DDL_TRIGGER', 'OBJECT_NAME') = 'FORBIDDEN') then exception e_no_ddl;
end^
create trigger ddl_d active after create view position 0 as
begin
end^
set term ;^
