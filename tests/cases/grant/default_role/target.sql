create role r_clerk;
create role r_audit;
grant r_clerk to u1;
grant default r_audit to u1;
