create table tag (id integer not null primary key, name varchar(20));
insert into tag values (1, 'red');
insert into tag values (2, null);
commit;
set term ^;
create function f_label (s varchar(20)) returns varchar(40)
as
begin
  return '<' || coalesce(s, '') || '>';
end^
create function f_unused returns integer
as
begin
  return 1;
end^
create procedure p_labels returns (l varchar(40))
as
begin
  for select f_label(name) from tag into :l do suspend;
end^
set term ;^
alter table tag add label computed by (f_label(name));
create view v_tag (id, label) as select id, f_label(name) from tag;
comment on function f_label is 'label';
grant execute on function f_label to public;
commit;
