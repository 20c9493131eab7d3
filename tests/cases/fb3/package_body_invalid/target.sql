set term ^;
create package p as begin procedure pp; procedure qq; end^
create package body p as begin procedure pp as begin end procedure qq as begin end end^
set term ;^
commit;
