create exception e_closed 'the database is closed';
create table t1 (a integer);
