create table tag (id integer not null primary key, name varchar(20));
insert into tag values (1, 'red');
insert into tag values (2, null);
commit;
set term ^;
create procedure p_labels returns (l varchar(40))
as
begin
  for select name from tag into :l do suspend;
end^
set term ;^
create view v_tag (id, label) as select id, name from tag;
commit;
