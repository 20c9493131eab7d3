create table T1 (ID integer not null primary key, QTY integer check (QTY > 0));
create table T2 (ID integer not null, T1_ID integer references T1 (ID));
