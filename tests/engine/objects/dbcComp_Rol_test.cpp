// Roles and grants: texts, the merge of grants, and the passes.
#include <gtest/gtest.h>

#include "KeysFixture.h"
#include "engine/objects/dbcComp_Tbl.h"

namespace {

// One grant's attributes with the GRANT and REVOKE texts expected from them.
struct GntCase {
  const char* name;
  TGrantPrivilegeSet privs;
  const char* user;
  TDbObject userType;
  const char* objName;
  TDbObject objType;
  // 1 asks for WITH GRANT OPTION, or WITH ADMIN OPTION for role membership; 0 for none.
  int option;
  // Column list; only the GRANT text shows it, while REVOKE leaves it out.
  std::vector<std::string> flds;
  const char* grant;
  const char* revoke;
};

// Runs each GntCase as its own test.
class GntTexts : public KeysFixture, public ::testing::WithParamInterface<GntCase> {};

TEST_P(GntTexts, GrantAndRevoke) {
  const GntCase& c = GetParam();
  // A grant built straight on the master structure, outside any grant list, so nothing is merged.
  TGntData g(&M());
  g.Privilege = c.privs;
  g.User = c.user;
  g.GntUserType = c.userType;
  g.GntObjName = c.objName;
  g.GntObjType = c.objType;
  g.Option = c.option;
  for (const std::string& f : c.flds) g.Flds.Add(f);
  EXPECT_EQ(g.Def(), c.grant);
  EXPECT_EQ(g.DropDef(), c.revoke);
}

// All five table privileges: on a table they are written as ALL in both texts, on a view only the
// grant says ALL.
const TGrantPrivilegeSet kFive{gntSelect, gntInsert, gntUpdate, gntDelete, gntReferences};

// Privileges come out in a fixed order whatever order the set lists them in, so {gntSelect,
// gntInsert} gives INSERT, SELECT.
const GntCase kGntCases[] = {
    {"SelectUpdateOnTable",
     {gntSelect, gntUpdate},
     "CLERK",
     dboUser,
     "CUSTOMERS",
     dboTable,
     0,
     {},
     "GRANT SELECT, UPDATE ON CUSTOMERS TO CLERK",
     "REVOKE SELECT, UPDATE ON CUSTOMERS FROM CLERK"},
    {"AllFiveOnTableWithOption",
     kFive,
     "MANAGER",
     dboUser,
     "ORDERS",
     dboTable,
     1,
     {},
     "GRANT ALL ON ORDERS TO MANAGER WITH GRANT OPTION",
     "REVOKE ALL ON ORDERS FROM MANAGER"},
    {"AllFiveOnViewListedInRevoke",
     kFive,
     "CLERK",
     dboUser,
     "V_ORDERS",
     dboView,
     0,
     {},
     "GRANT ALL ON V_ORDERS TO CLERK",
     "REVOKE DELETE, INSERT, SELECT, UPDATE, REFERENCES ON V_ORDERS FROM CLERK"},
    {"ColumnsOfUpdate",
     {gntUpdate},
     "CLERK",
     dboUser,
     "CUSTOMERS",
     dboTable,
     0,
     {"NAME", "PHONE"},
     "GRANT UPDATE (NAME, PHONE) ON CUSTOMERS TO CLERK",
     "REVOKE UPDATE ON CUSTOMERS FROM CLERK"},
    {"ExecuteToProcedure",
     {gntExecute},
     "P_REPORT",
     dboProcedure,
     "P_TOTAL",
     dboProcedure,
     0,
     {},
     "GRANT EXECUTE ON PROCEDURE P_TOTAL TO PROCEDURE P_REPORT",
     "REVOKE EXECUTE ON PROCEDURE P_TOTAL FROM PROCEDURE P_REPORT"},
    {"SelectToTrigger",
     {gntSelect},
     "TRG_A",
     dboTrigger,
     "T1",
     dboTable,
     0,
     {},
     "GRANT SELECT ON T1 TO TRIGGER TRG_A",
     "REVOKE SELECT ON T1 FROM TRIGGER TRG_A"},
    {"SelectToView",
     {gntSelect},
     "V1",
     dboView,
     "T1",
     dboTable,
     0,
     {},
     "GRANT SELECT ON T1 TO VIEW V1",
     "REVOKE SELECT ON T1 FROM VIEW V1"},
    {"SelectToRole",
     {gntSelect, gntInsert},
     "ACCOUNTANT",
     dboRole,
     "T1",
     dboTable,
     0,
     {},
     "GRANT INSERT, SELECT ON T1 TO ACCOUNTANT",
     "REVOKE INSERT, SELECT ON T1 FROM ACCOUNTANT"},
    {"RoleMembershipWithAdminOption",
     {},
     "CLERK",
     dboUser,
     "ACCOUNTANT",
     dboRole,
     1,
     {},
     "GRANT ACCOUNTANT TO CLERK WITH ADMIN OPTION",
     "REVOKE ACCOUNTANT FROM CLERK"},
    {"QuotedNames",
     {gntSelect},
     "clerk",
     dboUser,
     "Orders",
     dboTable,
     0,
     {"Name"},
     "GRANT SELECT (\"Name\") ON \"Orders\" TO \"clerk\"",
     "REVOKE SELECT ON \"Orders\" FROM \"clerk\""},
    {"BareAllFromAScript",
     {gntAll},
     "U",
     dboUser,
     "T1",
     dboTable,
     0,
     {},
     "GRANT ALL ON T1 TO U",
     "REVOKE ALL ON T1 FROM U"},
    // Firebird 3: DDL privileges (one a grant), USAGE, EXECUTE on functions
    // and packages, functions and packages as grantees.
    {"CreateTable",
     {gntCreate},
     "U1",
     dboUser,
     "SQL$TABLES",
     dboDatabase,
     0,
     {},
     "GRANT CREATE TABLE TO U1",
     "REVOKE CREATE TABLE FROM U1"},
    {"AlterAnyViewWithOption",
     {gntAlter},
     "U1",
     dboUser,
     "SQL$VIEWS",
     dboDatabase,
     1,
     {},
     "GRANT ALTER ANY VIEW TO U1 WITH GRANT OPTION",
     "REVOKE ALTER ANY VIEW FROM U1"},
    {"DropAnySequenceToRole",
     {gntDrop},
     "R1",
     dboRole,
     "SQL$GENERATORS",
     dboDatabase,
     0,
     {},
     "GRANT DROP ANY SEQUENCE TO R1",
     "REVOKE DROP ANY SEQUENCE FROM R1"},
    {"AlterAnyCharacterSet",
     {gntAlter},
     "U1",
     dboUser,
     "SQL$CHARSETS",
     dboDatabase,
     0,
     {},
     "GRANT ALTER ANY CHARACTER SET TO U1",
     "REVOKE ALTER ANY CHARACTER SET FROM U1"},
    {"AlterDatabase",
     {gntAlter},
     "U1",
     dboUser,
     "SQL$DATABASE",
     dboDatabase,
     0,
     {},
     "GRANT ALTER DATABASE TO U1",
     "REVOKE ALTER DATABASE FROM U1"},
    {"UsageOnSequence",
     {gntUsage},
     "U1",
     dboUser,
     "S1",
     dboGenerator,
     0,
     {},
     "GRANT USAGE ON SEQUENCE S1 TO U1",
     "REVOKE USAGE ON SEQUENCE S1 FROM U1"},
    {"UsageOnExceptionToProcedure",
     {gntUsage},
     "P1",
     dboProcedure,
     "E1",
     dboException,
     1,
     {},
     "GRANT USAGE ON EXCEPTION E1 TO PROCEDURE P1 WITH GRANT OPTION",
     "REVOKE USAGE ON EXCEPTION E1 FROM PROCEDURE P1"},
    {"ExecuteOnFunction",
     {gntExecute},
     "U1",
     dboUser,
     "F1",
     dboFunction,
     0,
     {},
     "GRANT EXECUTE ON FUNCTION F1 TO U1",
     "REVOKE EXECUTE ON FUNCTION F1 FROM U1"},
    {"ExecuteOnPackageToPackage",
     {gntExecute},
     "PK2",
     dboPackage,
     "PK1",
     dboPackage,
     0,
     {},
     "GRANT EXECUTE ON PACKAGE PK1 TO PACKAGE PK2",
     "REVOKE EXECUTE ON PACKAGE PK1 FROM PACKAGE PK2"},
    {"SelectToFunction",
     {gntSelect},
     "F1",
     dboFunction,
     "T",
     dboTable,
     0,
     {},
     "GRANT SELECT ON T TO FUNCTION F1",
     "REVOKE SELECT ON T FROM FUNCTION F1"},
};

INSTANTIATE_TEST_SUITE_P(Grants, GntTexts, ::testing::ValuesIn(kGntCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Helpers that add roles and grants to either structure.
class RolPasses : public KeysFixture {
 protected:
  // AddObj returns the added object through its base type, so it is cast back to a role.
  TRolData* Role(TCustomObjs& c, const std::string& n, const std::string& owner = "") {
    auto r = std::make_unique<TRolData>(&c);
    r->SetObjName(n);
    r->OwnName = owner;
    return dynamic_cast<TRolData*>(c.AddObj(std::move(r)));
  }
  // Returns the grant added, or nullptr when AddGrant merged it into a matching grant already in
  // the list.
  TGntData* Grant(TCustomObjs& c, TGrantPrivilegeSet p, const std::string& user,
                  const std::string& obj, TDbObject userType = dboUser,
                  TDbObject objType = dboTable, std::vector<std::string> flds = {},
                  int option = 0) {
    auto g = std::make_unique<TGntData>(&c);
    g->Privilege = p;
    g->User = user;
    g->GntObjName = obj;
    g->GntUserType = userType;
    g->GntObjType = objType;
    g->Option = option;
    for (const std::string& f : flds) g->Flds.Add(f);
    // Grants to users are compared as user grants; every other grantee type makes an object grant.
    g->CmpGrantType = userType == dboUser ? coUserGrant : coObjGrant;
    return c.AddGrant(std::move(g));
  }
};

// The owner appears only as a comment in the create text, and only when it is set.
TEST_F(RolPasses, RoleTexts) {
  TRolData* r = Role(M(), "R1", "SYSDBA");
  EXPECT_EQ(r->ObjKeyDef(), "Role: R1");
  EXPECT_EQ(r->CreateDef(), "/* Role: R1, Owner: SYSDBA */\r\nCREATE ROLE R1");
  EXPECT_EQ(r->DropDef(), "DROP ROLE R1");
  r->OwnName.clear();
  EXPECT_EQ(r->Def(), "CREATE ROLE R1");
}

// Grants merge only when object, object type, grantee, grantee type and option all match;
// privileges are then united.
TEST_F(RolPasses, GrantsOfOneObjectGranteeAndOptionMerge) {
  EXPECT_NE(Grant(M(), {gntSelect}, "U", "T1"), nullptr);
  EXPECT_EQ(Grant(M(), {gntInsert}, "U", "T1"), nullptr);  // into the first
  EXPECT_NE(Grant(M(), {gntUpdate}, "U", "T1", dboUser, dboTable, {"A"}), nullptr);
  // Column lists of merged UPDATE grants are united: A then B gives UPDATE (A, B).
  EXPECT_EQ(Grant(M(), {gntUpdate}, "U", "T1", dboUser, dboTable, {"B"}), nullptr);
  // A column already in the list adds nothing, and the grant still merges.
  EXPECT_EQ(Grant(M(), {gntUpdate}, "U", "T1", dboUser, dboTable, {"A"}), nullptr);
  EXPECT_NE(Grant(M(), {gntSelect}, "U", "T1", dboUser, dboTable, {}, 1), nullptr);  // option
  EXPECT_NE(Grant(M(), {gntSelect}, "V", "T1"), nullptr);                            // grantee
  // A user and a procedure of the same name are two grantees: merged, the
  // grant to the procedure would be written to the user.
  EXPECT_NE(Grant(M(), {gntDelete}, "U", "T1", dboProcedure), nullptr);
  // A role and a table may share a name: membership of the role is not a
  // privilege on the table.
  EXPECT_NE(Grant(M(), {}, "U", "T1", dboUser, dboRole), nullptr);
  // The expected list is in the order of the grant texts after sorting.
  M().SortGrants();
  std::vector<std::string> defs;
  for (TGntData* g : M().Gnt) defs.push_back(g->Def());
  EXPECT_EQ(defs, (std::vector<std::string>{
                      "GRANT DELETE ON T1 TO PROCEDURE U", "GRANT INSERT, SELECT ON T1 TO U",
                      "GRANT SELECT ON T1 TO U WITH GRANT OPTION", "GRANT SELECT ON T1 TO V",
                      "GRANT T1 TO U", "GRANT UPDATE (A, B) ON T1 TO U"}));
}

// SELECT on T1 to CLERK and R_SAME are on both sides and give nothing; only the differences reach
// the script.
TEST_F(RolPasses, GrantsRevokedAndGivenWithTheirComments) {
  Grant(M(), {gntSelect}, "CLERK", "T1");
  Grant(M(), {gntExecute}, "P_REP", "P_TOT", dboProcedure, dboProcedure);
  Grant(M(), {}, "CLERK", "R_NEW", dboUser, dboRole);
  Grant(T(), {gntSelect}, "CLERK", "T1");
  Grant(T(), {gntSelect, gntDelete}, "GONE", "T1");  // a user the server may not know
  Role(M(), "R_NEW", "SYSDBA");
  Role(M(), "R_SAME");
  Role(T(), "R_SAME");
  Role(T(), "R_OLD");
  M().SortGrants();
  T().SortGrants();
  // The passes run in this order: roles created, roles altered, grants revoked, grants given,
  // roles dropped, so R_NEW exists before it is granted and R_OLD goes last.
  Pair();
  CreateRoles(Args());
  AlterRoles(Args());
  DropGrants(Args());
  CreateGrants(Args());
  DropRoles(Args());
  // The revoke is preceded by a comment with the grant it removes; empty entries end each section.
  EXPECT_EQ(Script(), (std::vector<std::string>{
                          "/* Creating roles */",
                          "/* Role: R_NEW, Owner: SYSDBA */\r\nCREATE ROLE R_NEW",
                          "",
                          "/* DROP: -- GRANT DELETE, SELECT ON T1 TO GONE */",
                          "REVOKE DELETE, SELECT ON T1 FROM GONE",
                          "/* Create(Add) Crant */",
                          "GRANT EXECUTE ON PROCEDURE P_TOT TO PROCEDURE P_REP",
                          "GRANT R_NEW TO CLERK",
                          "",
                          "/* Dropping roles */",
                          "DROP ROLE R_OLD",
                          "",
                      }));
  // Script entries and statements share indices: 4 is the revoke, 6 the first grant, 10 the role
  // drop.
  EXPECT_EQ(St(4)->ObjName, "GRANT DELETE, SELECT ON T1 TO GONE");
  EXPECT_EQ(St(4)->Operation, odbDrop);
  EXPECT_EQ(St(6)->ObjType, dboGrant);
  EXPECT_EQ(St(10)->ObjType, dboRole);
}

// Only user grants are compared, so the object grants on either side give neither a revoke nor a
// grant.
TEST_F(RolPasses, GrantKindsNotComparedAreSkipped) {
  Grant(M(), {gntSelect}, "CLERK", "T1");             // user grant
  Grant(M(), {gntSelect}, "P1", "T1", dboProcedure);  // object grant
  Grant(T(), {gntSelect}, "V1", "T1", dboView);       // object grant
  Pair();
  DropGrants(Args({coGrant, coUserGrant}));
  CreateGrants(Args({coGrant, coUserGrant}));
  EXPECT_EQ(Script(), (std::vector<std::string>{"/* Create(Add) Crant */",
                                                "GRANT SELECT ON T1 TO CLERK", ""}));
}

// The target's V_OLD carries a grant linked to it as a dependant; the master has the same grant.
TEST_F(RolPasses, GrantOfADroppedObjectIsNotRevokedButGivenAgain) {
  auto tbl = std::make_unique<TTblData>(&T());
  tbl->SetObjName("V_OLD");
  TTblData* t = dynamic_cast<TTblData*>(T().AddObj(std::move(tbl)));
  TGntData* tg = Grant(T(), {gntSelect}, "CLERK", "V_OLD");
  Grant(M(), {gntSelect}, "CLERK", "V_OLD");
  T().LinkDepend(tg, t);
  Pair();
  // Preparing the drop of V_OLD takes its grants with it, so the grants pass writes no revoke.
  t->DoBeforeDrop();  // the object goes, and its grants with it
  DropGrants(Args());
  CreateGrants(Args());
  // The grant is written again even though both sides had it, since the object it was on is
  // dropped.
  EXPECT_EQ(Script(), (std::vector<std::string>{"/* Create(Add) Crant */",
                                                "GRANT SELECT ON V_OLD TO CLERK", ""}));
}

}  // namespace
