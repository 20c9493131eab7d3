create role r1;
create role r2;
grant r1 to user u1;
grant r1 to user u2 granted by u5;
grant r2 to user u3 granted by u7;
