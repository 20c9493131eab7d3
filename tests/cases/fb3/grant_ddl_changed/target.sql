grant create table to u1;
grant alter any table to u2 with grant option;
grant create table to u3;
grant alter any view to u4;
