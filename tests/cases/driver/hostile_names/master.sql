create table victim (id integer not null primary key, v varchar(20));
create domain "d*/ DROP TABLE VICTIM; /*" as varchar(20) check (value <> '*/');
create table "x"")); DROP TABLE VICTIM; --" (
  "i""d" integer not null,
  "*/ DROP TABLE VICTIM; /*" "d*/ DROP TABLE VICTIM; /*",
  "q'; DROP TABLE VICTIM; --" integer default 1,
  constraint "pk*/ DROP TABLE VICTIM; /*" primary key ("i""d"),
  constraint "ck'); DROP TABLE VICTIM; --" check ("q'; DROP TABLE VICTIM; --" > 0));
create table "y"" */ DROP TABLE VICTIM; /*" (
  id integer not null,
  ref integer,
  constraint "uq"")); DROP TABLE VICTIM;--" unique (id),
  constraint "fk*/ DROP TABLE VICTIM; /*" foreign key (ref)
    references "x"")); DROP TABLE VICTIM; --" ("i""d"));
create index "ix""; DROP TABLE VICTIM; --" on "x"")); DROP TABLE VICTIM; --" ("q'; DROP TABLE VICTIM; --");
create view "*/ DROP TABLE VICTIM; /*" ("v""c") as
  select "i""d" from "x"")); DROP TABLE VICTIM; --" where "q'; DROP TABLE VICTIM; --" <> 0;
create exception "e*/ DROP TABLE VICTIM; /*" 'msg */ DROP TABLE VICTIM; /* ''q''
second line';
create generator "g""); DROP TABLE VICTIM; --";
create role "r*/ DROP TABLE VICTIM; /*";
grant select on "x"")); DROP TABLE VICTIM; --" to role "r*/ DROP TABLE VICTIM; /*";
set term ^ ;
create procedure "p*/ DROP TABLE VICTIM; /*" ("a""b" integer)
  returns ("o*/ DROP TABLE VICTIM; /*" varchar(40)) as
begin
  "o*/ DROP TABLE VICTIM; /*" = 'line1
line2 */ DROP TABLE VICTIM; /*';
  suspend;
end^
create trigger "t*/ DROP TABLE VICTIM; /*" for "x"")); DROP TABLE VICTIM; --"
  before insert as
begin
  new."q'; DROP TABLE VICTIM; --" = coalesce(new."q'; DROP TABLE VICTIM; --", 1);
end^
set term ; ^
