create table price (id integer not null primary key, amount numeric(15,2) default 1, note varchar(20));
create view v_price as select id, amount from price;
set term ^;
create procedure p_total returns (total numeric(18,2)) as
begin
  select sum(amount) from price into :total;
  suspend;
end^
set term ;^
insert into price values (1, 10.50, 'a');
insert into price values (2, 4.25, null);
