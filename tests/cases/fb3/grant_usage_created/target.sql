create table t (a integer);
insert into t values (1);
create sequence s1;
create exception e1 'e one';
create exception e2 'e two';
create role r1;
set term ^;
create procedure p1 as begin end^
create trigger tr1 for t before insert as begin end^
set term ;^
grant usage on exception e1 to u1;
grant usage on sequence s1 to u2;
