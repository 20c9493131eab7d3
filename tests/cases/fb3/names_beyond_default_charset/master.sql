alter database set default character set win1252;
create table "ĄČĘĢÆĖŠŚÖÜØ£" (id integer, "ŠŚ" varchar(10));
create index "IX_ĄČĘ" on "ĄČĘĢÆĖŠŚÖÜØ£" ("ŠŚ");
create view "V_ÆĖ" as select id, "ŠŚ" from "ĄČĘĢÆĖŠŚÖÜØ£";
