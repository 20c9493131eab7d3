create role R_NEW;
create role R_SAME;
