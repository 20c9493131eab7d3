create table t (id integer, c varchar(12));
create table t_new (n numeric(9,2));
create view v (id, c) as select id, c from t;
set term ^;
create package pk as
begin
  procedure p (a type of column t.c) returns (r type of column t_new.n);
  function f (a type of column t_new.n) returns type of column t.c;
  function g (a type of column v.c) returns type of column v.id;
end^
create package body pk as
begin
  procedure p (a type of column t.c) returns (r type of column t_new.n) as
  begin
    r = 1;
    suspend;
  end
  function f (a type of column t_new.n) returns type of column t.c as
  begin
    return cast(a as varchar(12));
  end
  function g (a type of column v.c) returns type of column v.id as
  begin
    return (select first 1 id from v where c = :a);
  end
end^
set term ;^
