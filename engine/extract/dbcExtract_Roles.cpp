// Roles.
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "engine/access/dbcDBEngine.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Rol.h"

namespace {

// The names of the system privileges of Firebird 4 and 5 by their bit in
// RDB$ROLES.RDB$SYSTEM_PRIVILEGES, as the server writes them.
constexpr const char* kSystemPrivileges[] = {"",
                                             "USER_MANAGEMENT",
                                             "READ_RAW_PAGES",
                                             "CREATE_USER_TYPES",
                                             "USE_NBACKUP_UTILITY",
                                             "CHANGE_SHUTDOWN_MODE",
                                             "TRACE_ANY_ATTACHMENT",
                                             "MONITOR_ANY_ATTACHMENT",
                                             "ACCESS_SHUTDOWN_DATABASE",
                                             "CREATE_DATABASE",
                                             "DROP_DATABASE",
                                             "USE_GBAK_UTILITY",
                                             "USE_GSTAT_UTILITY",
                                             "USE_GFIX_UTILITY",
                                             "IGNORE_DB_TRIGGERS",
                                             "CHANGE_HEADER_SETTINGS",
                                             "SELECT_ANY_OBJECT_IN_DATABASE",
                                             "ACCESS_ANY_OBJECT_IN_DATABASE",
                                             "MODIFY_ANY_OBJECT_IN_DATABASE",
                                             "CHANGE_MAPPING_RULES",
                                             "USE_GRANTED_BY_CLAUSE",
                                             "GRANT_REVOKE_ON_ANY_OBJECT",
                                             "GRANT_REVOKE_ANY_DDL_RIGHT",
                                             "CREATE_PRIVILEGED_ROLES",
                                             "GET_DBCRYPT_INFO",
                                             "MODIFY_EXT_CONN_POOL",
                                             "REPLICATE_INTO_DATABASE",
                                             "PROFILE_ANY_ATTACHMENT"};

// The privileges of a mask given in hexadecimal (byte n holds bits 8n to
// 8n+7, lowest first), joined by ", "; an unknown bit as its number.
std::string SystemPrivilegeNames(const std::string& aHex) {
  // The mask is read two hex digits at a time. For example, "0201" gives byte 0 = 0x02 (bit 1, n =
  // 1, USER_MANAGEMENT) and byte 1 = 0x01 (bit 0, n = 8, ACCESS_SHUTDOWN_DATABASE), so the result
  // is "USER_MANAGEMENT, ACCESS_SHUTDOWN_DATABASE".
  std::string r;
  // A trailing odd digit is ignored, because a pair needs byte + 1 < size; std::stoi throws if the
  // pair holds no hex digit.
  for (std::size_t byte = 0; byte + 1 < aHex.size(); byte += 2) {
    const int value = std::stoi(aHex.substr(byte, 2), nullptr, 16);
    for (int bit = 0; bit < 8; ++bit) {
      if (!(value & (1 << bit))) continue;
      const std::size_t n = byte / 2 * 8 + static_cast<std::size_t>(bit);
      // Bit 0 has no name, since the table's entry 0 is empty, so it is left out rather than
      // adding an empty item.
      if (n == 0) continue;
      if (!r.empty()) r += ", ";
      // The table has 28 entries, so bit 28 and any higher bit appear as their number, such as
      // "30".
      r += n < std::size(kSystemPrivileges) ? kSystemPrivileges[n] : std::to_string(n);
    }
  }
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Roles.

void TIBDBExtract::ExtractRoles() {
  // Without the roles table flag, no role is read or filed.
  if (!fRdbRoles) return;
  // This is the shared query, and its SQL is cleared at the end so the next step starts from an
  // empty text.
  TDBCQuery& q = *fQ;
  // With inline texts this adds both the inline "_T" column and the blob column; the TTextColumn
  // below prefers the inline one.
  const std::string description =
      fRdbRolDescription ? ", " + TextColumns("R.RDB$DESCRIPTION", "RDB$DESCRIPTION", 1000) : "";
  // System privileges from Firebird 4 on, read as hexadecimal text.
  const bool privileges = Objs().IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 13;
  // SetLines skips empty strings, so options that are off leave no blank lines. The rows, and so
  // the filing order, follow the role name.
  SetLines(q, {"Select R.RDB$ROLE_NAME, R.RDB$OWNER_NAME" + description,
               privileges ? ", HEX_ENCODE(R.RDB$SYSTEM_PRIVILEGES) as PRIVILEGES" : "",
               " from RDB$Roles R",
               fRdbRolSysFlag ? "where (Rdb$System_Flag = 0 or Rdb$System_Flag is Null)" : "",
               "Order By R.Rdb$Role_Name"});
  q.Open();
  TDBCField* rName = q.FieldByName("RDB$ROLE_NAME");
  TDBCField* rOwner = q.FieldByName("RDB$OWNER_NAME");
  // This column exists only when the SELECT asked for it, that is from ODS 13 on.
  TDBCField* rPrivileges = privileges ? q.FieldByName("PRIVILEGES") : nullptr;
  std::optional<TTextColumn> rDescription;
  if (fRdbRolDescription) rDescription.emplace(q, "RDB$DESCRIPTION", fInlineTexts);
  while (!q.Eof()) {
    auto r = std::make_unique<TRolData>(&Objs());
    r->SetObjName(Text(rName));
    r->OwnName = Text(rOwner);
    // A null mask leaves SystemPrivileges as the new object has it.
    if (rPrivileges && !rPrivileges->IsNull())
      r->SystemPrivileges = SystemPrivilegeNames(rPrivileges->AsString());
    if (rDescription) r->SetDescription(rDescription->Value());
    // The name is copied here because r is moved into o on the next line and can no longer be
    // used.
    const std::string name = r->ObjName();
    std::unique_ptr<TDbObj> o(std::move(r));
    Objs().AddObj(o, true);
    if (fShowFullLog) DoLogNextLine("--- " + name);
    // Pending messages are handled once per role, so a long list does not stall them.
    ProcessPendingMessages();
    q.Next();
  }
  q.Close();
  q.SQL()->Clear();
}
