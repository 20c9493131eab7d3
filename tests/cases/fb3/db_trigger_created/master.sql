create table conn_log (who varchar(63), at_ts timestamp);
set term ^;
create trigger db_connect active on connect position 0 as
begin
  insert into conn_log values (current_user, current_timestamp);
end^
create trigger db_disconnect inactive on disconnect position 3 as
begin
end^
create trigger db_tr_start active on transaction start position 0 as
begin
end^
create trigger db_tr_commit active on transaction commit position 1 as
begin
end^
create trigger db_tr_rollback active on transaction rollback position 0 as
begin
end^
set term ;^
