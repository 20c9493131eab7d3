create table t (a integer);
create sequence s1;
create exception e1 'e one';
create exception e2 'e two';
create role r1;
set term ^;
create procedure p1 as begin end^
create trigger tr1 for t before insert as begin end^
set term ;^
grant usage on sequence s1 to u1;
grant usage on exception e1 to u1 with grant option;
grant usage on generator s1 to procedure p1;
grant usage on exception e2 to trigger tr1;
grant usage on sequence s1 to r1;
grant select on t to trigger tr1;
