create generator g4;
set generator g4 to 77;
