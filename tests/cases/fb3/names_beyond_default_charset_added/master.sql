alter database set default character set win1252;
create table t (id integer, s varchar(10));
create table "ĄČĘĢÆĖŠŚÖÜØ£" (id integer, "ŠŚ" varchar(10) default 'Grüße');
create view "V_ÆĖ" as select id, "ŠŚ" from "ĄČĘĢÆĖŠŚÖÜØ£";
