create domain d_flag as boolean default false;
create domain d_yes as boolean default true not null check (value is not null);
create table t (a integer, b boolean default true, c boolean check (c is not false), f d_flag);
create table n (id integer not null primary key, ok boolean, y d_yes, flag_set computed by (ok is true));
set term ^;
create procedure p (x boolean = true) returns (y boolean) as
begin
  y = not x;
  suspend;
end^
set term ;^
insert into n (id, ok, y) values (1, true, false);
