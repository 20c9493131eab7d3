set term ^;
create package p as begin procedure pp; end^
create package body p as begin procedure pp as begin end end^
set term ;^
commit;
set term ^;
create or alter package p as begin procedure pp; procedure qq; end^
set term ;^
commit;
