#include "engine/objects/dbcComp_Rol.h"

#include "engine/model/dbcCompObj.h"

std::string TRolData::GetObjKeyDef() const {
  switch (UserType) {
    case usrLgn:
      return "Login: " + ObjName();
    case usrUsr:
      return "User: " + ObjName();
    default:
      return "Role: " + ObjName();
  }
}

std::string TGntData::GetObjKeyDef() const {
  return DefInSQLDialect1();
}

std::string TGntData::FldsSeq() const {
  if (Flds.Count() == 0) return {};
  std::string r;
  for (const std::string& f : Flds) {
    if (!r.empty()) r += ", ";
    r += QuoteIdent(f);
  }
  return " (" + r + ")";
}

std::string TGntData::Def() const {
  if (GntObjType == dboRole) {
    std::string r = "GRANT " + QuoteIdent(GntObjName) + " TO " + QuoteIdent(User);
    if (Option == 1) r += " WITH ADMIN OPTION";
    return r;
  }
  if (GntObjType == dboUnknown && !Body().empty()) return Body();

  std::string privs;
  auto add = [&privs](const char* p) {
    if (!privs.empty()) privs += ", ";
    privs += p;
  };
  if (Privilege.Contains(gntAll)) {
    add("ALL");
  } else {
    if (GntObjType == dboTable || GntObjType == dboView || GntObjType == dboUnknown) {
      const TGrantPrivilegeSet five{gntInsert, gntUpdate, gntDelete, gntSelect, gntReferences};
      if (Privilege == five) {
        add("ALL");
      } else {
        if (Privilege.Contains(gntDelete)) add("DELETE");
        if (Privilege.Contains(gntInsert)) add("INSERT");
        if (Privilege.Contains(gntSelect)) add("SELECT");
        if (Privilege.Contains(gntUpdate)) add("UPDATE");
        if (Privilege.Contains(gntReferences)) add("REFERENCES");
      }
    }
    if (Privilege.Contains(gntConnect)) add("CONNECT");
    if (Privilege.Contains(gntExecute)) add("EXECUTE");
  }
  std::string r = privs + FldsSeq();
  if (!GntObjName.empty())
    r += std::string(" ON ") + (GntObjType == dboProcedure ? "PROCEDURE " : "") +
         QuoteIdent(GntObjName);
  r += " TO ";
  switch (GntUserType) {
    case dboProcedure:
      r += "PROCEDURE ";
      break;
    case dboTrigger:
      r += "TRIGGER ";
      break;
    case dboView:
      r += "VIEW ";
      break;
    default:
      break;
  }
  r += QuoteIdent(User);
  if (Option == 1) r += " WITH GRANT OPTION";
  return "GRANT " + r;
}
