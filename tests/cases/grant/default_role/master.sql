create role r_clerk;
create role r_audit;
grant default r_clerk to u1;
grant r_audit to u1;
