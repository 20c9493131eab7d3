create role R_SAME;
create role R_OLD;
