create table t (id integer not null primary key, desc varchar(20), asc integer);
create view v_desc as select desc, t.desc as d2, asc from t where desc > '' order by desc desc;
set term ^;
create procedure p_desc returns (desc varchar(20)) as
declare asc integer;
begin
  for select desc, asc from t where asc > 0 into :desc, :asc do
  begin
    asc = asc + 1;
    suspend;
  end
end^
set term ;^
insert into t (id, desc, asc) values (1, 'alpha', 5);
insert into t (id, desc, asc) values (2, 'beta', -7);
commit;
