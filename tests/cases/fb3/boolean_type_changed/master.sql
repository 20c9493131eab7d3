create table t (a integer, b boolean, c smallint);
