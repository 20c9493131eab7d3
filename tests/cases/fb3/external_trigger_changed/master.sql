-- External triggers on a table with rows: one whose text changes (the column
-- it sets), one whose header changes (events and position), one made
-- external from PSQL, and one that goes.
create table ext_doc (id integer not null primary key, marked integer, checked integer, seen integer);
insert into ext_doc (id, marked, checked, seen) values (1, 0, 0, 0);
insert into ext_doc (id, marked, checked, seen) values (2, null, 5, null);
set term ^;
create trigger ext_doc_text for ext_doc active before insert position 1
  external name 'upz_udr!set_column' engine udr as 'CHECKED'^
create trigger ext_doc_header for ext_doc active before insert or update position 3
  external name 'upz_udr!set_column' engine udr as 'MARKED'^
create trigger ext_doc_from_psql for ext_doc active before update position 2
  external name 'upz_udr!set_column' engine udr as 'SEEN'^
set term ;^
