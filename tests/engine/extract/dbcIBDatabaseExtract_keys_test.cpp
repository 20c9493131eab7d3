// Extraction of indices, keys, checks, generators, exceptions, roles and
// grants from real Firebird databases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IBExtractFixture.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Exc.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Rol.h"
#include "platform/FbAccess.h"

namespace {

// Looks a constraint up by its key in the store's constraint list, returning what ObjectOf returns
// for an unknown key.
TCtrData* Ctr(TObjs& o, const std::string& aKey) {
  return o.Ctr.ObjectOf(aKey);
}

// Column names of a key, in the order the key lists them.
std::vector<std::string> Names(const TFldList& l) {
  std::vector<std::string> r;
  for (TFldData* f : l) r.push_back(f->ObjName());
  return r;
}

TEST(KeysExtract, KeysChecksAndTheirIndices) {
  ExtractRig r;
  // C's primary key is left unnamed, K's key has a named descending index, UQ_C names its own
  // index, and FK_O_C gives no referenced columns. CHK_O's condition spans two lines.
  ASSERT_TRUE(r.Run(
      "create table C (ID integer not null primary key, BR integer not null, CODE varchar(5));\n"
      "create table K (ID integer not null, QTY integer check (QTY > 0));\n"
      "alter table K add constraint PK_K primary key (ID) using desc index PK_K;\n"
      "alter table C add constraint UQ_C unique (BR, CODE) using index IX_UQ_C;\n"
      "create table O (N integer not null, C_ID integer, BR integer, CODE varchar(5));\n"
      "alter table O add constraint PK_O primary key (N);\n"
      "alter table O add constraint FK_O_C foreign key (C_ID) references C on delete cascade "
      "on update no action;\n"
      "alter table O add constraint FK_O_UQ foreign key (BR, CODE) references C (BR, CODE) "
      "on update set null on delete set default;\n"
      "alter table O add constraint CHK_O check (N >\n 0);\n"));
  TObjs& o = r.objs();

  // A server-named key: no name, the system name kept, no USING clause.
  TCtrData* pkC = nullptr;
  // The unnamed key has no name to look it up by, so it is found by type and table.
  for (TCtrData* c : o.Ctr)
    if (c->ctType() == ctPKey && c->TblName() == "C") pkC = c;
  ASSERT_NE(pkC, nullptr);
  EXPECT_EQ(pkC->ObjName(), "");
  // rfind from position 0 tests whether SysName begins with "INTEG_", the server's generated name.
  EXPECT_EQ(pkC->SysName.rfind("INTEG_", 0), 0u);
  EXPECT_EQ(pkC->UsingIndex, "");
  // Without a name the key definition has no CONSTRAINT clause.
  EXPECT_EQ(pkC->ObjKeyDef(), "ALTER TABLE C ADD PRIMARY KEY (ID)");

  TCtrData* pkK = Ctr(o, "PK_K");
  ASSERT_NE(pkK, nullptr);
  // A key whose index is named like the key still shows USING here because the index is
  // descending, unlike PK_O below.
  EXPECT_EQ(pkK->UsingIndex, "PK_K");
  EXPECT_TRUE(pkK->UsingDescIndex);
  EXPECT_EQ(pkK->Def(),
            "ALTER TABLE K ADD CONSTRAINT PK_K PRIMARY KEY (ID)\r\nUSING DESC INDEX PK_K");
  TCtrData* pkO = Ctr(o, "PK_O");
  ASSERT_NE(pkO, nullptr);
  EXPECT_EQ(pkO->UsingIndex, "");  // named like the key, ascending

  TCtrData* uq = Ctr(o, "UQ_C");
  ASSERT_NE(uq, nullptr);
  EXPECT_EQ(uq->ctType(), ctUnique);
  EXPECT_EQ(Names(uq->Flds), (std::vector<std::string>{"BR", "CODE"}));
  EXPECT_EQ(uq->UsingIndex, "IX_UQ_C");
  EXPECT_FALSE(uq->UsingDescIndex);

  TCtrData* fk = Ctr(o, "FK_O_C");
  ASSERT_NE(fk, nullptr);
  EXPECT_EQ(fk->RefTblName(), "C");
  // The referenced columns are filled in from C's primary key although the script left them out.
  EXPECT_EQ(Names(fk->RefFlds), (std::vector<std::string>{"ID"}));
  EXPECT_EQ(fk->OnDelete, udaCascade);
  EXPECT_EQ(fk->OnUpdate, udaStatedNoAction);  // written, and kept apart from RESTRICT
  // ON UPDATE is printed before ON DELETE, whatever order the script used.
  EXPECT_EQ(fk->Def(),
            "ALTER TABLE O ADD CONSTRAINT FK_O_C FOREIGN KEY (C_ID) REFERENCES C (ID) ON UPDATE "
            "NO ACTION ON DELETE CASCADE");
  TCtrData* fk2 = Ctr(o, "FK_O_UQ");
  ASSERT_NE(fk2, nullptr);
  EXPECT_EQ(fk2->OnUpdate, udaNull);
  EXPECT_EQ(fk2->OnDelete, udaDefault);
  // Each foreign key is linked to the key it references.
  auto usesKey = [](TCtrData* f, TCtrData* k) {
    for (TDependObj* e : f->UseOf())
      if (e->Obj == k) return true;
    return false;
  };
  // The foreign key without listed columns links to C's unnamed primary key, and the two-column
  // one links to the unique constraint.
  EXPECT_TRUE(usesKey(fk, pkC));
  EXPECT_TRUE(usesKey(fk2, uq));

  TCtrData* chk = Ctr(o, "CHK_O");
  ASSERT_NE(chk, nullptr);
  // The body keeps its brackets and the newline from the script.
  EXPECT_EQ(chk->Body(), "(N >\n 0)");
  EXPECT_EQ(chk->Def(), "ALTER TABLE O ADD CONSTRAINT CHK_O CHECK(N >\n 0)");
  // K's inline check is unnamed, and it must be the only unnamed check.
  int unnamedChecks = 0;
  for (TCtrData* c : o.Ctr)
    if (c->ctType() == ctCheck && c->ObjName().empty()) {
      ++unnamedChecks;
      EXPECT_EQ(c->Body(), "(QTY > 0)");
    }
  EXPECT_EQ(unnamedChecks, 1);
  // Keys and indices that back them are not indices of their own.
  EXPECT_EQ(o.Idx.Count(), 0);
  // Keys are logged by their definitions.
  EXPECT_NE(std::find(r.ev.logs.begin(), r.ev.logs.end(), "---" + fk->Def()), r.ev.logs.end());
}

TEST(KeysExtract, IndicesGeneratorsExceptionsAndRoles) {
  ExtractRig r;
  ASSERT_TRUE(
      r.Run("create table T (A integer, B integer, NAME varchar(10));\n"
            "create unique desc index IX_AB on T (A, B);\n"
            "create index IX_UP on T computed by (upper(NAME));\n"
            "alter index IX_UP inactive;\n"
            "create generator G1;\n"
            "create sequence G5 increment by 5;\n"
            "create exception E1 ' It''s done ';\n"
            "create role R1;\n"));
  TObjs& o = r.objs();
  TIdxData* ab = o.GetIndex("IX_AB");
  ASSERT_NE(ab, nullptr);
  EXPECT_TRUE(ab->Unique);
  EXPECT_TRUE(ab->Desc);
  EXPECT_TRUE(ab->Active);
  // SegmentCount is the number of indexed columns, here A and B.
  EXPECT_EQ(ab->SegmentCount, 2);
  EXPECT_EQ(ab->Def(), "CREATE UNIQUE DESC INDEX IX_AB ON T(A, B)");
  TIdxData* up = o.GetIndex("IX_UP");
  ASSERT_NE(up, nullptr);
  EXPECT_FALSE(up->Active);
  // An expression index prints COMPUTED BY with its expression as written, and its inactive state
  // is read.
  EXPECT_EQ(up->Def(), "CREATE INDEX IX_UP ON T COMPUTED BY(upper(NAME))");

  ASSERT_NE(o.GetGenerator("G1"), nullptr);
  // A generator made without an increment keeps an empty IncrementBy, while G5's explicit step is
  // kept as text.
  EXPECT_EQ(o.GetGenerator("G1")->IncrementBy, "");
  ASSERT_NE(o.GetGenerator("G5"), nullptr);
  EXPECT_EQ(o.GetGenerator("G5")->IncrementBy, "5");
  ASSERT_NE(o.GetException("E1"), nullptr);
  EXPECT_EQ(o.GetException("E1")->Msg, " It's done ");  // as read, not trimmed
  TRolData* r1 = o.GetRole("R1");
  ASSERT_NE(r1, nullptr);
  // The role's owner is the user the rig connects as.
  EXPECT_EQ(r1->OwnName, "SYSDBA");
  EXPECT_EQ(o.Rol.Count(), 1);  // the system role RDB$ADMIN is left out
  EXPECT_NE(std::find(r.ev.logs.begin(), r.ev.logs.end(), "--- R1"), r.ev.logs.end());
}

// Rows for the same user, object and option fold into one grant with its privileges in
// alphabetical order, and the grants come out sorted by definition.
TEST(KeysExtract, GrantRowsFoldIntoGrants) {
  ExtractRig r;
  ASSERT_TRUE(
      r.Run("create table T (A integer, B integer, C integer);\n"
            "create role R;\n"
            "grant select, insert on T to U1;\n"
            "grant update (A, B) on T to U1;\n"
            "grant select on T to U2 with grant option;\n"
            "grant R to U1 with admin option;\n"
            "grant delete on T to R;\n"));
  TObjs& o = r.objs();
  std::vector<std::string> defs;
  for (TGntData* g : o.Gnt) defs.push_back(g->Def());
  EXPECT_EQ(defs,
            (std::vector<std::string>{"GRANT DELETE ON T TO R", "GRANT INSERT, SELECT ON T TO U1",
                                      "GRANT R TO U1 WITH ADMIN OPTION",
                                      "GRANT SELECT ON T TO U2 WITH GRANT OPTION",
                                      "GRANT UPDATE (A, B) ON T TO U1"}));
  for (TGntData* g : o.Gnt) {
    // A role membership grant has no privileges and counts as a user grant, while grants given to
    // role R are typed as role grants.
    if (g->GntObjType == dboRole) {
      EXPECT_EQ(g->CmpGrantType, coUserGrant);
      EXPECT_TRUE(g->Privilege.Empty());
    } else if (g->User == "R") {
      EXPECT_EQ(g->GntUserType, dboRole);
      EXPECT_EQ(g->CmpGrantType, coRoleGrant);
    }
  }
}

// The rows of one grant wherever the table holds them, its columns by name;
// a privilege on the whole table and the same privilege on columns are two
// grants. Grants on "IBE$" objects are left out while IgnoreIBEObjects is on.
TEST(KeysExtract, ColumnGrantsGatherTheirRowsBesideTableGrants) {
  // U4's column updates are split over several statements and mixed with other grants. T2's SELECT
  // and INSERT are separated by other rows, and an IBE$ table gets a grant of its own.
  ExtractRig r;
  ASSERT_TRUE(
      r.Run("create table T (A integer, B integer, C integer);\n"
            "create table T2 (A integer);\n"
            "grant update on T to U3;\n"
            "grant update (A) on T to U3;\n"
            "grant update (C, B) on T to U4;\n"
            "grant select on T2 to U4;\n"
            "grant update (A) on T to U4;\n"
            "grant references (A) on T to U4 with grant option;\n"
            "grant insert on T2 to U4;\n"
            "create table IBE$LOG (A integer);\n"
            "grant select on IBE$LOG to U4;\n"));
  std::vector<std::string> defs;
  for (TGntData* g : r.objs().Gnt) defs.push_back(g->Def());
  // U4's UPDATE rows gather into one grant with their columns sorted by name, while U3's table
  // UPDATE and column UPDATE stay two grants, and nothing on IBE$LOG appears.
  EXPECT_EQ(defs,
            (std::vector<std::string>{
                "GRANT INSERT, SELECT ON T2 TO U4",
                "GRANT REFERENCES (A) ON T TO U4 WITH GRANT OPTION", "GRANT UPDATE (A) ON T TO U3",
                "GRANT UPDATE (A, B, C) ON T TO U4", "GRANT UPDATE ON T TO U3"}));
}

TEST(KeysExtract, UnnamedPrimaryKeyWithoutSystemNameIsDroppedOnFirebird3) {
  // The database gets a primary key on T whose name is generated by the server.
  fbtest::TempDatabase db;
  ASSERT_TRUE(db.RunScript("create table T (ID integer not null primary key);\n"));
  TDBStructure target;
  // The target structure is set up as an InterBase-family target with ODS major version 12.
  target.SetDatabaseType(dbInterBase);
  target.Objs()->SetCompareRole(crTargetRole);
  target.Objs()->IBServerOptions().IBDatabaseOptions().ODSMajorVersion = 12;
  // This constraint has neither a name nor a system name, only its type, table and key column.
  TCtrData k(target.Objs());
  k.SetctType(ctPKey);
  k.SetTblName("T");
  AddKeyField(k.Flds, target.Objs(), "ID");
  TFbDatabase fb;
  db.Configure(fb);
  fb.Open();
  TFbTransaction tr;
  tr.SetDefaultDatabase(&fb);
  TFbStatement st;
  st.SetDatabase(&fb);
  st.SetTransaction(&tr);
  // Parameter checking is turned off before the generated drop text runs as plain SQL.
  st.SetParamCheck(false);
  tr.StartTransaction();
  // The generated drop has to find and remove the server-named key on the real database without
  // raising.
  st.SetSQLText(k.DropDef());
  EXPECT_NO_THROW(st.ExecQuery());
  tr.Commit();
  tr.StartTransaction();
  // Counting the primary key rows left for T confirms that the drop removed the key.
  st.SetSQLText(
      "select count(*) from rdb$relation_constraints where rdb$relation_name = 'T' and "
      "rdb$constraint_type = 'PRIMARY KEY'");
  st.ExecQuery();
  EXPECT_EQ(st.Fields(0).AsInt64(), 0);
  st.Close();
  tr.Commit();
  fb.Close();
}

}  // namespace
