-- Firebird 3.0 stops with "bad ACL (293)" when a table that a package holds a
-- privilege on gets a column privilege (UPDATE (B) to U9 beside SELECT to
-- package PK). The target's column grant is revoked before the master's grants
-- are made, so the script never passes through that state.
create table t (a integer, b integer);
set term ^;
create package pk as
begin
  function total returns integer;
end^
create package body pk as
begin
  function total returns integer as
  begin
    return (select count(*) from t);
  end
end^
set term ;^
grant select on t to package pk;
grant update on t to u9;
commit;
