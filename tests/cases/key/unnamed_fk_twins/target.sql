create table P (ID integer not null primary key);
create table C (ID integer not null primary key, P_ID integer, Q_ID integer);
alter table C add foreign key (Q_ID) references P (ID) on delete cascade;
alter table C add foreign key (P_ID) references P (ID);
insert into P values (1);
insert into C values (1, 1, 1);
commit;
