create table orders (id integer not null, total integer);
create table order_log (order_id bigint, note varchar(40));
insert into orders values (1, 10);
set term ^;
create trigger orders_ai for orders active after insert position 0 as
begin
  insert into order_log (order_id, note) values (new.id, 'added');
end^
set term ;^
