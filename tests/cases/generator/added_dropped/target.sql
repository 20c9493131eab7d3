create generator G_SAME;
create generator G_OLD;
set generator G_SAME to 99;
