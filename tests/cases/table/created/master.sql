create table keep (id integer);
create table orders (id integer not null, qty integer default 1, price numeric(15,2), total computed by (qty * price), taxed computed by (total * 11 / 10), note varchar(200), memo blob sub_type 1 segment size 4096, flags smallint [1:4], created timestamp default current_timestamp);
