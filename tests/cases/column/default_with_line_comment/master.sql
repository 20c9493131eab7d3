create table t (id integer not null,
  a integer default 0 -- the default
  , b varchar(10) default 'x' /* block */ -- and a line
);
create domain d_flag as smallint default 1 -- a flag
;
create table u (id integer default 7 -- last column
);
set term ^;
create procedure p (a integer = 3 -- three
  , b integer = 4 -- four
  ) returns (r integer) as
begin
  r = a + b;
  suspend;
end^
set term ;^
