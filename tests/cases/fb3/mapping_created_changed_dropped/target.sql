create mapping m_changed using plugin srp from user u9 to user u8;
create mapping m_same using plugin srp in self from user u3 to user u4;
create mapping m_old using plugin legacy_auth from any user to user u6;
