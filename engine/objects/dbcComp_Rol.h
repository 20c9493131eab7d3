// Roles (TRolData) and grants (TGntData).
#pragma once

#include <cstdint>
#include <string>

#include "engine/model/dbcClasses.h"
#include "engine/objects/dbcCompPass.h"

// Kind of a user entry: a role, or a login or user of other dialects.
enum TUserType : std::uint8_t { usrRol, usrLgn, usrUsr };
UPZ_ENUM_NAMES(TUserType, "usrRol", "usrLgn", "usrUsr");

class TRolData : public TDbObj {
 public:
  explicit TRolData(TCustomObjs* aObjs = nullptr);

  // "Role: " + name ("Login: ", "User: " for the other user types).
  std::string GetObjKeyDef() const override;
  // With an owner: "/* Role: name, Owner: owner */" CR LF, then CREATE ROLE name
  // and SET SYSTEM PRIVILEGES TO its system privileges.
  std::string Def() const override;
  std::string CreateDef() const override { return Def(); }
  // "DROP ROLE " + the quoted name.
  std::string DropDef() const override;

  std::string OwnName;  // RDB$OWNER_NAME
  // The system privileges of Firebird 4 as the server writes them,
  // "USER_MANAGEMENT, READ_RAW_PAGES"; empty for none.
  std::string SystemPrivileges;
  std::int32_t IsAppRole = 0;
  std::string LoginName, Password, EncryptedPassword;
  TUserType UserType = usrRol;
};

// A grant of privileges on an object, or of a role, to a user or object. A grant
// with no object kind keeps its statement verbatim in its body.
class TGntData : public TDbObj {
 public:
  explicit TGntData(TCustomObjs* aObjs = nullptr);

  // Its Def written with SQL dialect 1 (identifiers unquoted).
  std::string GetObjKeyDef() const override;
  // The GRANT statement.
  std::string Def() const override;
  // The REVOKE statement: the privileges (or the role) and, with the grant
  // option, the option with them.
  std::string DropDef() const override;

  // " (" + the quoted column names joined by ", " + ")"; empty without columns.
  std::string FldsSeq() const;
  // The grantee: "PROCEDURE ", "TRIGGER ", "VIEW ", "FUNCTION " or
  // "PACKAGE " before the quoted name for those kinds, the quoted name alone
  // otherwise.
  std::string GranteeDef() const;
  // A DDL privilege (GntObjType dboDatabase, GntObjName the SQL$ object of
  // its kind): "CREATE TABLE", "ALTER ANY VIEW", "DROP ANY SEQUENCE".
  std::string DdlPrivilegeDef() const;
  // A grant that only Firebird 3 and later know: a DDL privilege, USAGE,
  // EXECUTE on a function or package, a function or package as grantee.
  bool NeedsFirebird3() const;
  // What makes two grants one, so that one takes the other's privileges or
  // columns: the object, the grantee, their kinds and the option; a
  // column-level privilege and a DDL privilege also by the privilege itself.
  std::string MergeKey() const;
  static std::string MergeKeyOf(const std::string& aUser, const std::string& aObjName,
                                TDbObject aUserType, TDbObject aObjType, std::int32_t aOption,
                                bool aColumns, TGrantPrivilegeSet aPrivilege);
  // Takes a grant of the same MergeKey: its privileges, or its columns not
  // yet named.
  void Absorb(const TGntData& aOther);

  TGrantPrivilegeSet Privilege;
  std::string User;                    // the grantee
  TDbObject GntUserType = dboUnknown;  // kind of grantee
  std::string GntObjName;              // the object, the granted role, or SQL$TABLES & c.
  TDbObject GntObjType = dboUnknown;   // kind of that object (dboDatabase: a DDL privilege)
  std::int32_t Option = 0;             // 1: with grant (admin) option
  // A role's membership given with DEFAULT (Firebird 4 on): the role is in
  // force at every login of the grantee.
  bool DefaultRole = false;
  // A role's membership given by another than the database's owner: GRANTED
  // BY names the grantor, who alone may take it back.
  std::string GrantedBy;
  TStringList Flds;  // column names of column-level privileges
  TCmpObjType CmpGrantType = coGrant;
};

// Comparison passes over roles (Firebird roles only; logins and users are
// other dialects'): create the master's missing roles, system privileges
// and descriptions, drop the target's superfluous roles.
void CreateRoles(const TPassArgs& a);
void AlterRoles(const TPassArgs& a);
void DropRoles(const TPassArgs& a);
// Comparison passes over grants: revoke the target's grants that the master
// lacks or writes differently (each after a comment with its GRANT text),
// then grant what the master has and the target lacks.
void DropGrants(const TPassArgs& a);
void CreateGrants(const TPassArgs& a);
// The master's grants to one grantee that the target lacks, for a grantee
// made after CreateGrants (a database or DDL trigger, which CreateGrants
// leaves to it).
void CreateGrantsTo(const TPassArgs& a, TDbObject aUserType, const std::string& aUser);

// The same passes in the form the comparer runs them.
void CreateRoles(const TPassContext& aComparer);
void AlterRoles(const TPassContext& aComparer);
void DropRoles(const TPassContext& aComparer);
void DropGrants(const TPassContext& aComparer);
void CreateGrants(const TPassContext& aComparer);
