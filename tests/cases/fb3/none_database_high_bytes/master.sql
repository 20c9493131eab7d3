alter database set default character set none;
create exception e_neg 'Montant négatif: à corriger';
create domain d_note as varchar(40) default 'Crème brûlée' check (value <> 'Noël');
create table client (id integer not null primary key,
  nom varchar(40) default 'Café de la gare',
  note d_note,
  constraint chk_nom check (nom is null or nom <> 'Ça va'));
comment on table client is 'Clients: café, crème, façade';
comment on column client.nom is 'Nom complet (élève, garçon)';
comment on exception e_neg is 'Erreur de montant négatif';
insert into client (id, nom) values (1, 'Zoë');
set term ^;
create procedure p_nom returns (t varchar(40)) as
begin
  -- Résumé des clients
  t = 'Résumé';
  if (t = '') then exception e_neg;
  suspend;
end^
set term ;^
comment on procedure p_nom is 'Procédure de résumé';
