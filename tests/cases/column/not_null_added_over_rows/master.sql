create domain dnn integer default 7 not null;
create domain dnn0 integer not null;
create table t (id integer not null, a integer default 5 not null, b dnn, c dnn0, d integer not null, e varchar(5) not null);
create table u (id integer not null, f integer not null);
set term ^;
create procedure year_total returns (total integer) as
begin
  select sum(a + b + c + d) from t into :total;
  suspend;
end^
set term ;^
