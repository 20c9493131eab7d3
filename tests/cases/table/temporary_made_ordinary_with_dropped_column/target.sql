create global temporary table t (id integer, c integer, n smallint) on commit preserve rows;
