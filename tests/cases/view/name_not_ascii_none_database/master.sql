alter database set default character set none;
create table t (id integer, nm varchar(10));
create table "TÁBLA" (id integer);
create view "VÁÃÀÅĂÂÄĀ" as select id, nm from t;
create view "VÍEW_ÖF_VÍEW" (id) as select v.id from "VÁÃÀÅĂÂÄĀ" v join "TÁBLA" x on x.id = v.id;
