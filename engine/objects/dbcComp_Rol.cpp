/*
 * Builds the SQL text of roles and grants and runs the comparison passes that create, alter and
 * drop them. TRolData writes CREATE ROLE and DROP ROLE. TGntData writes GRANT and REVOKE for each
 * object kind: DDL privileges on the database, role membership, tables and views, and routines.
 * Its merge key lets grants that differ only in privileges or columns be joined by Absorb. The
 * TPassArgs passes walk the rolls of a.M or a.T, skip excluded objects and add statements to
 * a.Exec, most of them under a section comment. The TPassContext forms run these passes through
 * RunPass; for a server older than Firebird 3 or 4, they first refuse what it cannot take.
 */
#include "engine/objects/dbcComp_Rol.h"

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcCompPass.h"
#include "engine/objects/dbcUseKindRules.h"
#include "engine/script/dbcSQL_Exec.h"

TGntData::TGntData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  BecomeKind(*this, dboGrant, TKindClass::Grant);
}

TRolData::TRolData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  BecomeKind(*this, dboRole);
}

// The prefix keeps a login, a user and a role of the same name apart: "Login: X", "User: X",
// "Role: X". Any user type other than a login or a user takes the role form.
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

// The owner comment is written only when OwnName is set. SystemPrivileges is added as it stands,
// so it must already be a list the statement accepts.
std::string TRolData::Def() const {
  std::string r;
  if (!OwnName.empty())
    r = "/* Role: " + CommentText(ObjName()) + ", Owner: " + CommentText(OwnName) + " */" + CRLF;
  r += "CREATE ROLE " + QuoteIdent(ObjName());
  if (!SystemPrivileges.empty()) r += " SET SYSTEM PRIVILEGES TO " + SystemPrivileges;
  return r;
}

std::string TRolData::DropDef() const {
  return "DROP ROLE " + QuoteIdent(ObjName());
}

// The key is the dialect-1 definition, so two grants are twins only when that text is the same.
std::string TGntData::GetObjKeyDef() const {
  return DefInSQLDialect1();
}

// The key holds the grantee, the object, both kinds, the option and a table or column mark. A
// table grant leaves its privileges out, so grants of one grantee on one object with one option
// share a key and Absorb joins their privileges. An example key is "U\0T\0<user kind>,<object
// kind>,1,t".
std::string TGntData::MergeKeyOf(const std::string& aUser, const std::string& aObjName,
                                 TDbObject aUserType, TDbObject aObjType, std::int32_t aOption,
                                 bool aColumns, TGrantPrivilegeSet aPrivilege) {
  // The names end at a NUL, which no name holds; the rest has a fixed shape.
  std::string k;
  k.reserve(aUser.size() + aObjName.size() + 40);
  k += aUser;
  k += '\0';
  k += aObjName;
  k += '\0';
  k += std::to_string(static_cast<int>(aUserType));
  k += ',';
  k += std::to_string(static_cast<int>(aObjType));
  k += ',';
  k += std::to_string(aOption);
  k += aColumns ? ",c" : ",t";
  // Column grants keep their privileges in the key, so UPDATE (A) and REFERENCES (B) stay apart.
  // DDL grants keep them too, because each privilege is written as a statement word of its own.
  if (aColumns || aObjType == dboDatabase) {
    k += ',';
    k += std::to_string(aPrivilege.Value());
  }
  return k;
}

std::string TGntData::MergeKey() const {
  return MergeKeyOf(User, GntObjName, GntUserType, GntObjType, Option, Flds.Count() > 0, Privilege);
}

// Expects aOther to have the same merge key. A table grant takes the union of the two privilege
// sets. A column grant adds only the columns it lacks, in aOther's order, because the key already
// makes the privileges equal.
void TGntData::Absorb(const TGntData& aOther) {
  if (Flds.Count() == 0) {
    Privilege = Privilege | aOther.Privilege;
    return;
  }
  for (const std::string& fld : aOther.Flds)
    if (Flds.IndexOf(fld) < 0) Flds.Add(fld);
}

// Columns A and B give " (A, B)", each name passed through QuoteIdent. A grant with no columns
// gives an empty string, so a table grant has no list.
std::string TGntData::FldsSeq() const {
  if (Flds.Count() == 0) return {};
  std::string r;
  for (const std::string& f : Flds) {
    if (!r.empty()) r += ", ";
    r += QuoteIdent(f);
  }
  return " (" + r + ")";
}

namespace {

// The kind word of a DDL privilege's SQL$ object ("TABLE" for SQL$TABLES).
std::string DdlObjectWord(const std::string& aName) {
  static const struct {
    const char *name, *word;
  } kWords[] = {{"SQL$DATABASE", "DATABASE"},
                {"SQL$TABLES", "TABLE"},
                {"SQL$VIEWS", "VIEW"},
                {"SQL$PROCEDURES", "PROCEDURE"},
                {"SQL$FUNCTIONS", "FUNCTION"},
                {"SQL$PACKAGES", "PACKAGE"},
                {"SQL$GENERATORS", "SEQUENCE"},
                {"SQL$DOMAINS", "DOMAIN"},
                {"SQL$EXCEPTIONS", "EXCEPTION"},
                {"SQL$ROLES", "ROLE"},
                {"SQL$CHARSETS", "CHARACTER SET"},
                {"SQL$COLLATIONS", "COLLATION"},
                {"SQL$FILTERS", "FILTER"}};
  // A name not in the table is returned as it stands.
  for (const auto& w : kWords)
    if (aName == w.name) return w.word;
  return aName;
}

// The kind word before the name of an object in ON: "PROCEDURE ",
// "FUNCTION ", "PACKAGE ", "SEQUENCE ", "EXCEPTION "; none for a table or view.
const char* OnKindWord(TDbObject aKind) {
  static constexpr std::pair<TDbObject, const char*> kOnWords[] = {{dboProcedure, "PROCEDURE "},
                                                                   {dboFunction, "FUNCTION "},
                                                                   {dboPackage, "PACKAGE "},
                                                                   {dboGenerator, "SEQUENCE "},
                                                                   {dboException, "EXCEPTION "}};
  // Any kind not in the table gets no word.
  for (const auto& [kind, word] : kOnWords)
    if (kind == aKind) return word;
  return "";
}

// The privileges on a table or view one by one, in the order a GRANT or a
// REVOKE lists them.
constexpr std::pair<TGrantPrivilege, const char*> kTablePrivilegeWords[] = {
    {gntDelete, "DELETE"},
    {gntInsert, "INSERT"},
    {gntSelect, "SELECT"},
    {gntUpdate, "UPDATE"},
    {gntReferences, "REFERENCES"}};

}  // namespace

// Only the first of CREATE, ALTER and DROP found is written; with none, only the object word is
// left. For example, SQL$TABLES with gntAlter gives "ALTER ANY TABLE", and SQL$DATABASE with
// gntAlter gives "ALTER DATABASE".
std::string TGntData::DdlPrivilegeDef() const {
  const std::string word = DdlObjectWord(GntObjName);
  // The database itself has no ANY: ALTER DATABASE, DROP DATABASE.
  const std::string any = GntObjName == "SQL$DATABASE" ? "" : "ANY ";
  if (Privilege.Contains(gntCreate)) return "CREATE " + word;
  if (Privilege.Contains(gntAlter)) return "ALTER " + any + word;
  if (Privilege.Contains(gntDrop)) return "DROP " + any + word;
  return word;
}

std::string TGntData::Def() const {
  if (GntObjType == dboDatabase) {
    std::string r = "GRANT " + DdlPrivilegeDef() + " TO " + GranteeDef();
    if (Option == 1) r += " WITH GRANT OPTION";
    return r;
  }
  if (GntObjType == dboRole) {
    std::string r = std::string("GRANT ") + (DefaultRole ? "DEFAULT " : "") +
                    QuoteIdent(GntObjName) + " TO " + QuoteIdent(User);
    if (Option == 1) r += " WITH ADMIN OPTION";
    if (!GrantedBy.empty()) r += " GRANTED BY " + QuoteIdent(GrantedBy);
    return r;
  }
  // A grant of unknown kind that came with text of its own is written back as that text.
  if (GntObjType == dboUnknown && !Body().empty()) return Body();

  std::string privs;
  auto add = [&privs](const char* p) {
    if (!privs.empty()) privs += ", ";
    privs += p;
  };
  // ALL is written when gntAll is set. For a table, a view or an unknown kind, it is also written
  // when the set is exactly the five table privileges. Otherwise the table words follow
  // kTablePrivilegeWords, so {SELECT, INSERT} gives "INSERT, SELECT", then CONNECT, EXECUTE and
  // USAGE.
  if (Privilege.Contains(gntAll)) {
    add("ALL");
  } else {
    if (GntObjType == dboTable || GntObjType == dboView || GntObjType == dboUnknown) {
      const TGrantPrivilegeSet five{gntInsert, gntUpdate, gntDelete, gntSelect, gntReferences};
      if (Privilege == five) {
        add("ALL");
      } else {
        for (const auto& [privilege, word] : kTablePrivilegeWords)
          if (Privilege.Contains(privilege)) add(word);
      }
    }
    if (Privilege.Contains(gntConnect)) add("CONNECT");
    if (Privilege.Contains(gntExecute)) add("EXECUTE");
    if (Privilege.Contains(gntUsage)) add("USAGE");
  }
  std::string r = privs + FldsSeq();
  // A grant with no object name gets no ON part.
  if (!GntObjName.empty())
    r += std::string(" ON ") + OnKindWord(GntObjType) + QuoteIdent(GntObjName);
  r += " TO " + GranteeDef();
  // Only an Option of 1 adds the grant option; any other value adds nothing.
  if (Option == 1) r += " WITH GRANT OPTION";
  return "GRANT " + r;
}

// Procedures, functions, triggers, views and packages are named with their kind word. Any other
// grantee, such as a user or a role, is named alone.
std::string TGntData::GranteeDef() const {
  switch (GntUserType) {
    case dboProcedure:
      return "PROCEDURE " + QuoteIdent(User);
    case dboFunction:
      return "FUNCTION " + QuoteIdent(User);
    case dboTrigger:
      return "TRIGGER " + QuoteIdent(User);
    case dboView:
      return "VIEW " + QuoteIdent(User);
    case dboPackage:
      return "PACKAGE " + QuoteIdent(User);
    default:
      return QuoteIdent(User);
  }
}

std::string TGntData::DropDef() const {
  if (GntObjType == dboRole)
    return "REVOKE " + QuoteIdent(GntObjName) + " FROM " + QuoteIdent(User) +
           (GrantedBy.empty() ? std::string() : " GRANTED BY " + QuoteIdent(GrantedBy));
  if (GntObjType == dboDatabase) return "REVOKE " + DdlPrivilegeDef() + " FROM " + GranteeDef();
  // A USAGE grant is revoked by a statement of its own, and any other privileges it holds are left
  // out of the text.
  if (Privilege.Contains(gntUsage))
    return "REVOKE USAGE ON " + std::string(OnKindWord(GntObjType)) + QuoteIdent(GntObjName) +
           " FROM " + GranteeDef();
  std::string privs;
  auto add = [&privs](const char* p) {
    if (!privs.empty()) privs += ", ";
    privs += p;
  };
  const TGrantPrivilegeSet five{gntInsert, gntUpdate, gntDelete, gntSelect, gntReferences};
  // On a table, the five privileges, with or without gntAll, are revoked as ALL. A bare gntAll,
  // with none of the five and no EXECUTE, is also revoked as ALL.
  if (GntObjType == dboTable && (Privilege - TGrantPrivilegeSet{gntAll}) == five) {
    add("ALL");
  } else if (Privilege.Contains(gntAll) && (Privilege & five).Empty() &&
             !Privilege.Contains(gntExecute)) {
    add("ALL");  // a bare ALL (from a script) revokes all
  } else {
    for (const auto& [privilege, word] : kTablePrivilegeWords)
      if (Privilege.Contains(privilege)) add(word);
  }
  std::string r = privs;
  // EXECUTE comes after any table words and has its own ON with a kind word. For example,
  // {gntExecute} on P for user U gives "REVOKE EXECUTE ON PROCEDURE P FROM U".
  if (Privilege.Contains(gntExecute)) {
    if (!r.empty()) r += ", ";
    // A procedure's kind word also for a grant of no kind (from a script).
    const char* kind = GntObjType == dboFunction || GntObjType == dboPackage
                           ? OnKindWord(GntObjType)
                           : "PROCEDURE ";
    r += "EXECUTE ON " + std::string(kind) + QuoteIdent(GntObjName) + " FROM ";
  } else {
    r += " ON " + QuoteIdent(GntObjName) + " FROM ";
  }
  // Without GRANT OPTION FOR: the privilege goes with its grant option, so
  // that no privilege the master lacks is left behind.
  return "REVOKE " + r + GranteeDef();
}

namespace {

// An excluded grant is never compared. Role, user and object grants are compared only when their
// type is among a.Kinds, and grants of any other type always are.
bool GrantCompared(const TPassArgs& a, const TGntData& g) {
  if (g.CompExclude) return false;
  switch (g.CmpGrantType) {
    case coRoleGrant:
    case coUserGrant:
    case coObjGrant:
      return a.Kinds.Contains(g.CmpGrantType);
    default:
      return true;
  }
}

}  // namespace

// Only real roles are made, never logins or users. A role whose twin already exists is skipped.
// Its comment is written only when descriptions are compared and the role has one.
void CreateRoles(const TPassArgs& a) {
  TPassSection sec(a.Exec, "/* Creating roles */");
  for (int i = 0; i < a.M.Rol.Count(); ++i) {
    TRolData* r = a.M.Rol[i];
    if (r->CompExclude || r->UserType != usrRol) continue;
    if (r->RefObj() && r->ObjCreated()) continue;
    sec.Open();
    a.Exec.Add(r->CreateDef(), stStatement, r->ObjName(), dboRole, odbCreate);
    if (a.Kinds.Contains(coDescription) && !r->Description().empty()) a.Exec.AddDescription(r);
  }
  sec.Close();
}

// System privileges are compared only when the twin is a TRolData. An empty master list becomes
// DROP SYSTEM PRIVILEGES. The description is written whenever it differs from the twin's.
void AlterRoles(const TPassArgs& a) {
  TPassSection sec(a.Exec, "");
  for (int i = 0; i < a.M.Rol.Count(); ++i) {
    TRolData* r = a.M.Rol[i];
    if (r->CompExclude || r->UserType != usrRol || !r->RefObj()) continue;
    const auto* t = dynamic_cast<const TRolData*>(r->RefObj());
    if (t && r->SystemPrivileges != t->SystemPrivileges) {
      sec.Open();
      a.Exec.Add(
          "ALTER ROLE " + a.Q(r->ObjName()) +
              (r->SystemPrivileges.empty() ? std::string(" DROP SYSTEM PRIVILEGES")
                                           : " SET SYSTEM PRIVILEGES TO " + r->SystemPrivileges),
          stStatement, r->ObjName(), dboRole, odbAlter);
    }
    if (!a.Kinds.Contains(coDescription) || r->Description() == r->RefObj()->Description())
      continue;
    sec.Open();
    a.Exec.AddDescription(r);
  }
  sec.Close();
}

// Target roles that have no twin and exist are dropped, each through DropDependDef.
void DropRoles(const TPassArgs& a) {
  TPassSection sec(a.Exec, "/* Dropping roles */");
  for (int i = 0; i < a.T.Rol.Count(); ++i) {
    TRolData* r = a.T.Rol[i];
    if (r->CompExclude || r->UserType != usrRol || r->RefObj() || !r->ObjCreated()) continue;
    sec.Open();
    r->DropDependDef();
  }
  sec.Close();
}

// This pass writes no section comment. A target grant is kept only when its twin renders the same
// Def text. Any other target grant is revoked, after a comment that holds its old text.
void DropGrants(const TPassArgs& a) {
  for (int i = 0; i < a.T.Gnt.Count(); ++i) {
    TGntData* g = a.T.Gnt[i];
    if (!GrantCompared(a, *g) || !g->ObjCreated()) continue;
    if (g->RefObj() && g->RefObj()->Def() == g->Def()) continue;
    const std::string def = g->Def();
    a.Exec.AddComment("/* DROP: -- " + CommentText(def) + " */");
    a.Exec.Add(g->DropDef(), stStatement, def, dboGrant, odbDrop);
  }
}

namespace {

// A grant to a database or DDL trigger that the script makes after this
// pass (the server refuses a grant to a trigger that does not exist yet).
bool WaitsForItsTrigger(const TPassArgs& a, const TGntData& g) {
  if (g.GntUserType != dboTrigger) return false;
  TDbObj* m = a.M.TriggerObject(g.User);
  // It waits only for a database-level trigger that is not made yet and that the target has no
  // made trigger for under that name.
  if (!m || !m->IsDatabaseLevel() || m->ObjCreated()) return false;
  TDbObj* t = m->RefObj();
  return !t || t->ObjType() != dboTrigger || !t->ObjCreated();
}

}  // namespace

// The grants to one grantee of one kind, with the same checks as CreateGrants. This pass writes no
// section comment and does not hold back grants whose trigger is still to be made.
void CreateGrantsTo(const TPassArgs& a, TDbObject aUserType, const std::string& aUser) {
  for (int i = 0; i < a.M.Gnt.Count(); ++i) {
    TGntData* g = a.M.Gnt[i];
    if (g->GntUserType != aUserType || g->User != aUser) continue;
    if (!GrantCompared(a, *g) || (g->RefObj() && g->ObjCreated())) continue;
    const std::string def = g->Def();
    a.Exec.Add(g->CreateDef(), stStatement, def, dboGrant, odbCreate);
  }
}

void CreateGrants(const TPassArgs& a) {
  TPassSection sec(a.Exec, "/* Create(Add) Crant */");
  for (int i = 0; i < a.M.Gnt.Count(); ++i) {
    TGntData* g = a.M.Gnt[i];
    if (!GrantCompared(a, *g) || (g->RefObj() && g->ObjCreated())) continue;
    // A grant to a trigger that is still to be made is held back, because the server refuses a
    // grant to a trigger that does not exist.
    if (WaitsForItsTrigger(a, *g)) continue;
    sec.Open();
    const std::string def = g->Def();
    a.Exec.Add(g->CreateDef(), stStatement, def, dboGrant, odbCreate);
  }
  sec.Close();
}

void CreateRoles(const TPassContext& aComparer) {
  // An older server has no system privileges: the roles are made (and kept)
  // without them, and each role that has some is refused.
  if (TCustomObjs* m = aComparer.MObjs(); m && !aComparer.WritesForFirebird(4))
    for (int i = 0; i < m->Rol.Count(); ++i) {
      TRolData* r = m->Rol[i];
      if (r->CompExclude || r->UserType != usrRol || r->SystemPrivileges.empty()) continue;
      aComparer.RequireFirebird(4, "ROLE " + r->ObjName(), "SYSTEM PRIVILEGES");
      // The privileges are cleared on the master role itself, so AlterRoles then compares against
      // an empty list too.
      r->SystemPrivileges.clear();
    }
  RunPass(aComparer, [](const TPassArgs& a) { CreateRoles(a); });
}

void AlterRoles(const TPassContext& aComparer) {
  RunPass(aComparer, [](const TPassArgs& a) { AlterRoles(a); });
}

void DropRoles(const TPassContext& aComparer) {
  RunPass(aComparer, [](const TPassArgs& a) { DropRoles(a); });
}

void DropGrants(const TPassContext& aComparer) {
  RunPass(aComparer, [](const TPassArgs& a) { DropGrants(a); });
}

// DDL privileges, grants on sequences, exceptions, functions or packages, and grants to functions
// or packages.
bool TGntData::NeedsFirebird3() const {
  switch (GntObjType) {
    case dboDatabase:  // DDL privileges
    case dboGenerator:
    case dboException:
    case dboFunction:
    case dboPackage:
      return true;
    default:
      return GntUserType == dboFunction || GntUserType == dboPackage;
  }
}

void CreateGrants(const TPassContext& aComparer) {
  // A grant an older server does not know is left out and refused.
  if (TCustomObjs* m = aComparer.MObjs(); m && !aComparer.TargetIsFirebird3()) {
    for (int i = 0; i < m->Gnt.Count(); ++i) {
      TGntData* g = m->Gnt[i];
      if (g->CompExclude || !g->NeedsFirebird3() || (g->RefObj() && g->ObjCreated())) continue;
      aComparer.AddRefusal(g->Def(), "needs Firebird 3", TRefusalKind::Gated);
      // Marking the grant excluded makes GrantCompared skip it in the pass below, and HeldObjects
      // keeps it.
      g->CompExclude = true;
      aComparer.HeldObjects().push_back(g);
    }
  }
  RunPass(aComparer, [](const TPassArgs& a) { CreateGrants(a); });
}
