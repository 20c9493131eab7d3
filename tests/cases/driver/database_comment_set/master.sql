comment on database is 'The books';
create table t (a integer);
