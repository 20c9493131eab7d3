create domain d_money numeric(15,2) default 0 not null;
create domain d_name varchar(40);
create domain d_code char(1) default 'A' check (value in ('A', 'B'));
create table t (id integer, name d_name, code d_code);
create table acct (id integer not null, name d_name, balance d_money, fee d_money default 5, kind d_code);
