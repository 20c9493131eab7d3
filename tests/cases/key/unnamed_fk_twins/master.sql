-- Two unnamed foreign keys of one text (same columns, same referenced
-- table): each is a key of its own (INTEG_n), the n-th pairing with the n-th
-- one of the other database.
create table P (ID integer not null primary key);
create table C (ID integer not null primary key, P_ID integer, Q_ID integer);
alter table C add foreign key (P_ID) references P (ID);
alter table C add foreign key (P_ID) references P (ID);
alter table C add foreign key (Q_ID) references P (ID) on delete cascade;
alter table C add foreign key (Q_ID) references P (ID) on delete cascade;
alter table C add foreign key (Q_ID) references P (ID) on delete cascade;
insert into P values (1);
insert into C values (1, 1, 1);
commit;
