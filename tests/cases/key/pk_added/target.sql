create table T1 (ID integer not null, NAME varchar(20));
insert into T1 values (1, 'a');
insert into T1 values (2, 'b');
commit;
