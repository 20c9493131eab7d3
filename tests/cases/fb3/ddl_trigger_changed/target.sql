create exception e_no_ddl 'no DDL here';
create table t1 (a integer);
insert into t1 values (1);
set term ^;
create trigger ddl_b active after alter table or drop table position 2 as
begin
end^
create trigger ddl_c active before any ddl statement position 0 as
begin
end^
create trigger ddl_d active after create view position 7 as
begin
end^
create trigger ddl_a active before any ddl statement position 0 as
begin
  exception e_no_ddl;
end^
set term ;^
