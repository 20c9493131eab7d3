alter database set default character set none;
create exception e_neg 'x';
create domain d_note as varchar(40);
create table client (id integer not null primary key,
  nom varchar(40),
  note d_note);
insert into client (id, nom) values (1, 'Zoë');
set term ^;
create procedure p_nom returns (t varchar(40)) as
begin
  t = 'x';
  suspend;
end^
set term ;^
