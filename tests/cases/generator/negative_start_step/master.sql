create sequence g_down start with -1 increment -3;
create sequence g_neg start with -100;
create sequence g_same start with -5 increment -1;
create sequence g_step increment by -2;
