create table customer (id integer not null, name varchar(20), code char(3));
insert into customer values (1, 'Nguyen Van An', 'A01');
insert into customer values (2, 'Tran Thi Binh', null);
