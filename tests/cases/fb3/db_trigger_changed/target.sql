create table conn_log (who varchar(63));
insert into conn_log values ('X');
set term ^;
create trigger db_connect active on connect position 0 as
begin
end^
create trigger db_commit active on transaction commit position 0 as
begin
end^
create trigger db_ev active on transaction start position 2 as
begin
end^
set term ;^
