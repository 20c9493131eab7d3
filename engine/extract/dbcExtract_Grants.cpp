// The grant reader of the Firebird extractor: grants, read from the privileges in one
// query and brought together by their merge key, and linked to their objects.
#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/access/dbcDBEngine.h"
#include "engine/extract/dbcIBDatabaseExtract.h"
#include "engine/extract/dbcPackedRows.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/objects/dbcComp_Exc.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "platform/StrUtils.h"

namespace {

using dbcpacked::TRow;

// A catalogue object-type code as an object kind.
TDbObject ObjectOfCode(std::int32_t aCode) {
  if (aCode == 18) return dboPackage;
  static const TDbObject kinds[] = {dboTable,      dboView,      dboTrigger,   dboComputed,
                                    dboValidation, dboProcedure, dboExprIndex, dboException,
                                    dboUser,       dboField,     dboIndex,     dboCount,
                                    dboUserGroup,  dboRole,      dboGenerator, dboFunction};
  if (aCode == 18) return dboPackage;
  // 20 to 32: the SQL$ objects of the DDL privileges (SQL$TABLES, ...).
  if (aCode >= 20 && aCode <= 32) return dboDatabase;
  return aCode >= 0 && aCode < static_cast<std::int32_t>(std::size(kinds)) ? kinds[aCode]
                                                                           : dboUnknown;
}

TGrantPrivilegeSet PrivilegeOfLetter(const std::string& aPrivilege) {
  static constexpr struct {
    char letter;
    TGrantPrivilege privilege;
  } kPrivilegeLetters[] = {
      {'S', gntSelect},  {'I', gntInsert}, {'U', gntUpdate}, {'D', gntDelete}, {'R', gntReferences},
      {'X', gntExecute}, {'G', gntUsage},  {'C', gntCreate}, {'L', gntAlter},  {'O', gntDrop}};
  if (!aPrivilege.empty())
    for (const auto& p : kPrivilegeLetters)
      if (p.letter == aPrivilege[0]) return {p.privilege};
  return {};
}

// The query's text: the lines joined by line breaks.
void SetSQL(TDBCQuery& q, const std::vector<std::string>& aLines) {
  q.SQL()->Clear();
  for (const std::string& l : aLines) q.SQL()->Add(l);
}

// Calls aRow for each row of the select of aLines, of aColumns columns, in
// order: packed by the server (dbcPackedRows.h) when aPacked, else as they
// come, each value as text. The rows are not held.
void ForEachRow(TDBCQuery& q, const std::vector<std::string>& aLines, size_t aColumns, bool aPacked,
                const std::string& aWhat, const std::function<void(const TRow&)>& aRow) {
  if (aPacked) {
    std::string select;
    for (const std::string& l : aLines) select += l + "\n";
    SetSQL(q, {dbcpacked::PackingBlock(select, aColumns)});
    q.Open();
    TDBCField* chunk = q.FieldByName("CHUNK");
    std::vector<TRow> rows;
    for (; !q.Eof(); q.Next()) {
      rows.clear();
      const bool whole =
          chunk->IsNull() || dbcpacked::UnpackRows(chunk->AsString(), aColumns, rows);
      if (!whole) {
        q.Close();
        throw Exception("Reading " + aWhat + ": the server sent a packed row that cannot be read");
      }
      for (const TRow& row : rows) aRow(row);
    }
  } else {
    SetSQL(q, aLines);
    q.Open();
    TDBCFields& f = *q.Fields();
    TRow row(aColumns);
    for (; !q.Eof(); q.Next()) {
      for (size_t i = 0; i < aColumns; ++i) {
        TDBCField* v = f[static_cast<int>(i)];
        if (v->IsNull())
          row[i].reset();
        else
          row[i] = v->AsString();
      }
      aRow(row);
    }
  }
  q.Close();
  q.SQL()->Clear();
}

// A catalogue number; null counts as 0.
std::int32_t Number(const std::optional<std::string>& aValue) {
  if (!aValue) return 0;
  const std::string v = upz::Trim(*aValue);
  std::int32_t n = 0;
  std::from_chars(v.data(), v.data() + v.size(), n);
  return n;
}

// The owners of the objects whose grants are the database's own, by name:
// several owners where one name is several objects (procedures of packages).
using TOwnersByName = std::unordered_map<std::string, std::vector<std::string>>;

// True when the object aName of the map has an owner other than aUser.
bool OwnedByOther(const TOwnersByName& aOwners, const std::string& aName,
                  const std::string& aUser) {
  auto it = aOwners.find(aName);
  if (it == aOwners.end()) return false;
  for (const std::string& owner : it->second)
    if (owner != aUser) return true;
  return false;
}

// A grant as it is assembled from its rows; its columns are put in order
// once every row is read.
struct TGrantRows {
  std::unique_ptr<TGntData> Grant;
  std::vector<std::string> Flds;
};

}  // namespace

void TIBDBExtract::ExtractGrants() {
  TDBCQuery& q = *fQ;
  // Over the network, from Firebird 2 on, the server packs the rows
  // (dbcPackedRows.h): a few round trips for ten thousand privileges instead
  // of a hundred.
  const bool packed = Objs().IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 11 &&
                      dbcpacked::OverTheNetwork(fConnection);
  const bool fb3 = Objs().IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 12;
  const bool ibe = IgnoreIBEObjects();
  // The owners of the routines and, from Firebird 3 on, of the sequences,
  // exceptions, functions outside packages and packages, not the system's: a
  // grant on one of them is the database's own when it is not its owner's.
  const std::string notSystem = "(RDB$SYSTEM_FLAG = 0 OR RDB$SYSTEM_FLAG IS NULL)";
  std::vector<std::string> owners = {
      "SELECT CAST(5 AS INTEGER) KIND, RDB$PROCEDURE_NAME NAME, RDB$OWNER_NAME OWNER",
      " FROM RDB$PROCEDURES"};
  if (packed)
    owners[0] =
        "SELECT CAST(5 AS INTEGER) KIND, TRIM(TRAILING FROM RDB$PROCEDURE_NAME) NAME,"
        " TRIM(TRAILING FROM RDB$OWNER_NAME) OWNER";
  if (fb3) {
    owners.push_back(
        " UNION ALL SELECT 14, RDB$GENERATOR_NAME, RDB$OWNER_NAME FROM RDB$GENERATORS"
        " WHERE " +
        notSystem);
    owners.push_back(
        " UNION ALL SELECT 7, RDB$EXCEPTION_NAME, RDB$OWNER_NAME FROM RDB$EXCEPTIONS"
        " WHERE " +
        notSystem);
    owners.push_back(
        " UNION ALL SELECT 15, RDB$FUNCTION_NAME, RDB$OWNER_NAME FROM RDB$FUNCTIONS"
        " WHERE RDB$PACKAGE_NAME IS NULL AND " +
        notSystem);
    owners.push_back(
        " UNION ALL SELECT 18, RDB$PACKAGE_NAME, RDB$OWNER_NAME FROM RDB$PACKAGES"
        " WHERE " +
        notSystem);
  }
  TOwnersByName procedures, generators, exceptions, functions, packages;
  {
    ForEachRow(q, owners, 3, packed, "the owners of routines", [&](const TRow& row) {
      // An object without an owner has no grant of the database's own.
      if (row[2] && row[1]) {
        TOwnersByName* m = nullptr;
        switch (Number(row[0])) {
          case 5:
            m = &procedures;
            break;
          case 14:
            m = &generators;
            break;
          case 7:
            m = &exceptions;
            break;
          case 15:
            m = &functions;
            break;
          case 18:
            m = &packages;
            break;
          default:
            break;
        }
        if (m) (*m)[upz::Trim(*row[1])].push_back(upz::Trim(*row[2]));
      }
    });
  }

  // The privileges in the order the table holds them; the rows of one grant
  // are brought together by their merge key. Each row fetched costs far more
  // than a row scanned, so the server leaves out the rows that cannot be a
  // grant of the database's own: the owners' rows on their tables and views,
  // the domains' and the like. The privileges on tables and views with SQL
  // security classes, not their owners', are reached from the relations
  // through their index on the relation name (the relation's name as an
  // expression keeps the server from looking each privilege's relation up,
  // which costs more); Firebird 3 gives its system tables SQL$ security
  // classes and grants SELECT on them to PUBLIC: they are not the database's
  // own grants. One scan of the privileges brings the rest that may be a
  // grant; a row may come twice.
  // Packed, the names go without their padding.
  const std::string columns =
      packed ? "TRIM(TRAILING FROM PRV.RDB$USER), TRIM(TRAILING FROM PRV.RDB$PRIVILEGE),"
               " PRV.RDB$GRANT_OPTION, TRIM(TRAILING FROM PRV.RDB$RELATION_NAME),"
               " TRIM(TRAILING FROM PRV.RDB$FIELD_NAME), PRV.RDB$USER_TYPE, PRV.RDB$OBJECT_TYPE,"
               " TRIM(TRAILING FROM PRV.RDB$GRANTOR)"
             : "PRV.RDB$USER, PRV.RDB$PRIVILEGE, PRV.RDB$GRANT_OPTION,"
               " PRV.RDB$RELATION_NAME, PRV.RDB$FIELD_NAME, PRV.RDB$USER_TYPE,"
               " PRV.RDB$OBJECT_TYPE, PRV.RDB$GRANTOR";
  // The database's owner, whose grants of roles name no grantor.
  SetSQL(q, {"SELECT RDB$OWNER_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'RDB$DATABASE'"});
  q.Open();
  const std::string dbOwner =
      q.Eof() ? std::string() : upz::Trim(q.FieldByName("RDB$OWNER_NAME")->AsString());
  q.Close();
  q.SQL()->Clear();
  const std::vector<std::string> privileges = {
      "SELECT " + columns + ", CAST(1 AS INTEGER) NOT_OWNER",
      " FROM RDB$RELATIONS REL JOIN RDB$USER_PRIVILEGES PRV",
      " ON PRV.RDB$RELATION_NAME = REL.RDB$RELATION_NAME || ''",
      " WHERE REL.RDB$SECURITY_CLASS STARTING WITH 'SQL$'",
      " AND (REL.RDB$SYSTEM_FLAG = 0 OR REL.RDB$SYSTEM_FLAG IS NULL)",
      " AND PRV.RDB$PRIVILEGE <> 'M' AND REL.RDB$OWNER_NAME <> PRV.RDB$USER",
      " UNION ALL SELECT " + columns + ", 0 FROM RDB$USER_PRIVILEGES PRV",
      " WHERE (PRV.RDB$OBJECT_TYPE = 13 AND PRV.RDB$USER_TYPE = 8", " AND PRV.RDB$PRIVILEGE = 'M'",
      // Firebird 4 on makes the owner a default member of RDB$ADMIN itself.
      " AND NOT (PRV.RDB$RELATION_NAME = 'RDB$ADMIN' AND PRV.RDB$GRANTOR IS NULL",
      " AND PRV.RDB$FIELD_NAME = 'D'))", " OR PRV.RDB$OBJECT_TYPE IN (5, 7, 14, 15, 18)",
      " OR PRV.RDB$OBJECT_TYPE BETWEEN 20 AND 32"};
  std::vector<TGrantRows> grants;
  std::unordered_map<std::string, size_t> byKey;
  auto text = [](const std::optional<std::string>& v) { return v ? upz::Trim(*v) : std::string(); };
  ForEachRow(q, privileges, 9, packed, "the grants", [&](const TRow& row) {
    ProcessPendingMessages();
    // A grant to no one is none.
    const std::string user = text(row[0]);
    if (user.empty()) return;
    const std::string priv = text(row[1]);
    const bool relNull = !row[3];
    const std::string rel = text(row[3]);
    const std::int32_t userType = Number(row[5]);
    const std::int32_t objType = Number(row[6]);
    // "IBE$" objects are left out when asked, except for DDL privileges.
    const bool named = !ibe || (!relNull && !rel.starts_with("IBE$"));
    const bool ddl = fb3 && objType >= 20 && objType <= 32;
    const bool own =
        // A role's membership.
        (named && objType == 13 && userType == 8 && priv == "M") ||
        // Privileges on a table or view, not its owner's.
        (named && Number(row[8]) != 0) ||
        // EXECUTE on a procedure, not its owner's.
        (named && objType == 5 && priv == "X" && OwnedByOther(procedures, rel, user)) ||
        // DDL privileges (CREATE TABLE, ALTER ANY VIEW, ...), on SQL$TABLES and
        // the like. The owner's own USAGE of the database (G on object type 20)
        // is none.
        (ddl && (priv == "C" || priv == "L" || priv == "O")) ||
        // USAGE and EXECUTE on sequences, exceptions, functions and packages,
        // not their owners'.
        (fb3 && named &&
         ((objType == 14 && OwnedByOther(generators, rel, user)) ||
          (objType == 7 && OwnedByOther(exceptions, rel, user)) ||
          (objType == 15 && OwnedByOther(functions, rel, user)) ||
          (objType == 18 && OwnedByOther(packages, rel, user))));
    if (!own) return;
    const std::string fld = text(row[4]);
    // Firebird 3 stores an admin option of a role membership as 2.
    const std::int32_t option = Number(row[2]) != 0 ? 1 : 0;
    const TGrantPrivilegeSet privilege = PrivilegeOfLetter(priv);
    const TDbObject userKind = ObjectOfCode(userType);
    const TDbObject objKind = ObjectOfCode(objType);
    // The grantee's and the object's kinds are part of what makes two rows
    // one grant: a user and a procedure of the same name are two grantees.
    // A DDL privilege is a grant of its own: CREATE TABLE and ALTER ANY
    // TABLE cannot be given in one statement.
    auto [it, added] = byKey.try_emplace(
        TGntData::MergeKeyOf(user, rel, userKind, objKind, option, !fld.empty(), privilege),
        grants.size());
    // A role's membership given with DEFAULT holds "D" as its column.
    const bool defaultRole = objType == 13 && priv == "M" && fld == "D";
    if (!added) {
      TGrantRows& g = grants[it->second];
      if (defaultRole) return;
      if (fld.empty())
        g.Grant->Privilege = g.Grant->Privilege | privilege;
      else
        g.Flds.push_back(fld);
      return;
    }
    TGrantRows& g = grants.emplace_back();
    g.Grant = std::make_unique<TGntData>(&Objs());
    g.Grant->User = user;
    g.Grant->GntObjName = rel;
    g.Grant->GntUserType = userKind;
    g.Grant->GntObjType = objKind;
    g.Grant->Option = option;
    if (objType == 13 && !dbOwner.empty())
      if (std::string by = text(row[7]); !by.empty() && by != dbOwner) g.Grant->GrantedBy = by;
    g.Grant->Privilege = privilege;
    g.Grant->CmpGrantType = userType == 8 ? coUserGrant : userType == 13 ? coRoleGrant : coObjGrant;
    g.Grant->DefaultRole = defaultRole;
    if (!fld.empty() && !defaultRole) g.Flds.push_back(fld);
  });
  // The columns of a grant by name, each once.
  std::vector<std::unique_ptr<TGntData>> batch;
  batch.reserve(grants.size());
  for (TGrantRows& g : grants) {
    std::sort(g.Flds.begin(), g.Flds.end());
    g.Flds.erase(std::unique(g.Flds.begin(), g.Flds.end()), g.Flds.end());
    for (std::string& fld : g.Flds) g.Grant->Flds.Add(std::move(fld));
    batch.push_back(std::move(g.Grant));
  }
  const bool hadGrants = !Objs().Gnt.Empty();
  for (TGntData* g : Objs().AddGrants(std::move(batch))) LinkGrant(g);
  if (hadGrants) Objs().SortGrants();
}

void TIBDBExtract::LinkGrant(TGntData* aGrant) {
  // A grant depends on its object and on a grantee that is an object of the
  // database: when one of them is dropped, the grant is gone with it and is
  // given again when the master has it.
  TCustomObjs& o = Objs();
  auto objectOf = [&o](const std::string& aName, TDbObject aKind) -> TDbObj* {
    switch (aKind) {
      case dboTable:
      case dboView:
        if (TDbObj* t = o.GetTable(aName)) return t;
        return o.GetView(aName);
      case dboProcedure:
        return o.GetProcedure(aName);
      case dboFunction:
        if (TDbObj* f = o.GetPsqlFunction(aName)) return f;
        return o.GetFunction(aName);
      case dboTrigger:
        return o.GetTrigger(aName);
      case dboRole:
        return o.GetRole(aName);
      case dboGenerator:
        return o.GetGenerator(aName);
      case dboException:
        return o.GetException(aName);
      default:
        return nullptr;
    }
  };
  if (TDbObj* obj = objectOf(aGrant->GntObjName, aGrant->GntObjType)) o.LinkDepend(aGrant, obj);
  if (TDbObj* who = objectOf(aGrant->User, aGrant->GntUserType)) o.LinkDepend(aGrant, who);
}
