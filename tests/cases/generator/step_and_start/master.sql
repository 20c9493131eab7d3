create generator g1 increment 20;
create sequence g2 start with 20;
create sequence g3 start with 5 increment by 3;
create generator g4 increment 10;
