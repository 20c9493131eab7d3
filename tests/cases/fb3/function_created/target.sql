create domain d_amount numeric(12,2);
create table invoice (id integer not null primary key, code varchar(10), qty integer, price d_amount);
insert into invoice values (1, 'A-1', 2, 10.50);
insert into invoice values (2, 'B-2', 3, 4.25);
commit;
