create generator G_NEW;
create generator G_SAME;
set generator G_SAME to 5;
