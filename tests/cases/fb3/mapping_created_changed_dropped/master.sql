create mapping m_new using plugin srp from user u1 to user u2;
create mapping m_changed using any plugin from any user to role r1;
create mapping m_same using plugin srp in self from user u3 to user u4;
create mapping m_group using any plugin from group g1 to user u5;
create role r1;
