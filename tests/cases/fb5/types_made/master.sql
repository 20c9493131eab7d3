create domain d_i128 as int128;
create domain d_df as decfloat(34) default 0 not null;
create table t (id integer not null primary key, a int128, b numeric(30,4), c decimal(38,2),
  d decfloat(16), e decfloat, f time with time zone, g timestamp with time zone, h binary(8),
  i varbinary(20), j float(30), k d_i128, l d_df);
set term ^;
create procedure p (x int128, y decfloat(16)) returns (z timestamp with time zone, w numeric(25,3))
as begin z = current_timestamp; w = x; suspend; end^
set term ;^
