create table conn_log (who varchar(63));
set term ^;
create trigger db_connect active on connect position 0 as
begin
  insert into conn_log values (current_user);
end^
create trigger db_commit inactive on transaction commit position 0 as
begin
end^
create trigger db_ev active on transaction rollback position 0 as
begin
end^
set term ;^
