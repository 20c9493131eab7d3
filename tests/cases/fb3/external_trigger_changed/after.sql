insert into ext_doc (id) values (3);
update ext_doc set id = id where id = 1;
set term ^;
execute block as
declare variable x integer;
begin
  if ((select checked from ext_doc where id = 3) is distinct from 1) then
    x = cast('ext_doc_text does not set CHECKED' as integer);
  if ((select marked from ext_doc where id = 1) is distinct from 1) then
    x = cast('ext_doc_header does not run on update' as integer);
  if ((select seen from ext_doc where id = 1) is distinct from 1) then
    x = cast('ext_doc_from_psql is not the external trigger' as integer);
end^
set term ;^
