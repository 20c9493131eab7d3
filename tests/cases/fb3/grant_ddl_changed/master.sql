grant create table to u1 with grant option;
grant alter any table to u2;
grant drop any table to u3;
grant create view to u4;
