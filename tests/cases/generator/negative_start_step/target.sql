create sequence g_down;
create sequence g_same start with -5 increment -1;
create sequence g_step start with 7 increment by 2;
