// Keys and checks: their texts, pairing key, and the order of drops and
// creates around a key that foreign keys reference.
#include <gtest/gtest.h>

#include "KeysFixture.h"
#include "engine/objects/dbcComp_Tbl.h"

namespace {

// One row of the parameterised table: the inputs for a key built on table ORDERS and the two texts
// expected back. An empty C string means the value is not set, and flds and refFlds give column
// names in order.
struct CtrCase {
  const char* name;
  TConstraintType type;
  const char* ctrName;
  // The catalogue name DropDef falls back on when ctrName is empty: UnnamedKeyDropsBySystemName
  // expects a drop of INTEG_12, and when both names are empty the drop text depends on targetOds
  // instead.
  const char* sysName;
  std::vector<std::string> flds;
  const char* refTable;
  std::vector<std::string> refFlds;
  // udaNoAction is expected to write no rule at all; with targetOds 8,
  // ForeignKeyRulesLeftOutForOldDiskStructure expects both rules, and the reference column list,
  // left out of the text.
  TUDAction onUpdate, onDelete;
  // An index named here is written on a second line, after a CRLF, as USING INDEX; with usingDesc
  // set it becomes USING DESC INDEX. It is written even when it equals the constraint's own name,
  // as in UniqueOnDescendingIndex.
  const char* usingIndex;
  bool usingDesc;
  // The check body, parentheses included; Def writes it straight after CHECK with no space, so
  // "(QTY > 0)" gives "CHECK(QTY > 0)".
  const char* body;
  int targetOds;  // of the target collection
  const char* def;
  const char* dropDef;
};

// Gives each parameterised case its own fixture, so the version set on T() and the key made in M()
// start fresh per row.
class CtrTexts : public KeysFixture, public ::testing::WithParamInterface<CtrCase> {};

TEST_P(CtrTexts, DefAndDropDef) {
  const CtrCase& c = GetParam();
  // The version is set on T()'s options while the key is built in M(); the cases still expect Def
  // and DropDef to follow it, e.g. 11 against 12 gives a catalogue delete or an EXECUTE BLOCK for
  // a key with no name at all.
  T().IBServerOptions().IBDatabaseOptions().ODSMajorVersion = c.targetOds;
  // ASSERT rather than EXPECT, so a null result stops the case before the lines below dereference
  // it.
  TCtrData* k = Key(M(), c.type, c.ctrName, "ORDERS", c.flds, c.refTable, c.refFlds);
  ASSERT_NE(k, nullptr);
  // Every field is set from the row, empty or not, so no case relies on the value Key leaves in
  // it.
  k->SysName = c.sysName;
  k->OnUpdate = c.onUpdate;
  k->OnDelete = c.onDelete;
  k->UsingIndex = c.usingIndex;
  k->UsingDescIndex = c.usingDesc;
  // Set after the other fields; only the check row gives a non-empty body.
  k->SetBody(c.body);
  EXPECT_EQ(k->Def(), c.def);
  EXPECT_EQ(k->DropDef(), c.dropDef);
}

// Row QuotedNames shows the quoting rule at work: the mixed-case "Pk", the upper-case ORDER and
// the lower-case "id" are quoted while ORDERS is not. The unique key with no names expects a drop
// text of only a comment line and a CRLF, with no statement.
const CtrCase kCtrCases[] = {
    {"NamedPrimaryKey",
     ctPKey,
     "PK_ORDERS",
     "",
     {"ID"},
     "",
     {},
     udaNoAction,
     udaNoAction,
     "",
     false,
     "",
     12,
     "ALTER TABLE ORDERS ADD CONSTRAINT PK_ORDERS PRIMARY KEY (ID)",
     "ALTER TABLE ORDERS DROP CONSTRAINT PK_ORDERS"},
    {"UnnamedKeyDropsBySystemName",
     ctPKey,
     "",
     "INTEG_12",
     {"ID", "NUM"},
     "",
     {},
     udaNoAction,
     udaNoAction,
     "",
     false,
     "",
     12,
     "ALTER TABLE ORDERS ADD PRIMARY KEY (ID, NUM)",
     "ALTER TABLE ORDERS DROP CONSTRAINT INTEG_12"},
    {"UnnamedKeyWithoutSystemNameFirebird3",
     ctPKey,
     "",
     "",
     {"ID"},
     "",
     {},
     udaNoAction,
     udaNoAction,
     "",
     false,
     "",
     12,
     "ALTER TABLE ORDERS ADD PRIMARY KEY (ID)",
     "/* drop constraint: ALTER TABLE ORDERS ADD PRIMARY KEY (ID) */\r\n"
     "EXECUTE BLOCK AS\r\nDECLARE VARIABLE N VARCHAR(63);\r\nBEGIN\r\n"
     "  SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS\r\n"
     "  WHERE RDB$RELATION_NAME = 'ORDERS' AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' INTO :N;\r\n"
     "  IF (N IS NOT NULL) THEN\r\n"
     "    EXECUTE STATEMENT 'ALTER TABLE ORDERS DROP CONSTRAINT \"' || N || '\"';\r\nEND"},
    {"UnnamedKeyWithoutSystemName",
     ctPKey,
     "",
     "",
     {"ID"},
     "",
     {},
     udaNoAction,
     udaNoAction,
     "",
     false,
     "",
     11,
     "ALTER TABLE ORDERS ADD PRIMARY KEY (ID)",
     "/* drop constraint: ALTER TABLE ORDERS ADD PRIMARY KEY (ID) */\r\n"
     "Delete from Rdb$Relation_Constraints\r\nwhere Rdb$Relation_Name = 'ORDERS'\r\n"
     "and Rdb$Constraint_Type = 'PRIMARY KEY'"},
    {"UnnamedUniqueWithoutSystemName",
     ctUnique,
     "",
     "",
     {"CODE"},
     "",
     {},
     udaNoAction,
     udaNoAction,
     "",
     false,
     "",
     12,
     "ALTER TABLE ORDERS ADD UNIQUE (CODE)",
     "/* drop constraint: ALTER TABLE ORDERS ADD UNIQUE (CODE) */\r\n"},
    {"UniqueOnDescendingIndex",
     ctUnique,
     "UQ_CODE",
     "",
     {"CODE"},
     "",
     {},
     udaNoAction,
     udaNoAction,
     "UQ_CODE",
     true,
     "",
     12,
     "ALTER TABLE ORDERS ADD CONSTRAINT UQ_CODE UNIQUE (CODE)\r\nUSING DESC INDEX UQ_CODE",
     "ALTER TABLE ORDERS DROP CONSTRAINT UQ_CODE"},
    {"KeyOnIndexOfOtherName",
     ctPKey,
     "PK_ORDERS",
     "",
     {"ID"},
     "",
     {},
     udaNoAction,
     udaNoAction,
     "IX_ORDERS_ID",
     false,
     "",
     12,
     "ALTER TABLE ORDERS ADD CONSTRAINT PK_ORDERS PRIMARY KEY (ID)\r\nUSING INDEX IX_ORDERS_ID",
     "ALTER TABLE ORDERS DROP CONSTRAINT PK_ORDERS"},
    {"ForeignKeyWithRules",
     ctFKey,
     "FK_ORDERS_CUST",
     "",
     {"CUST_ID"},
     "CUSTOMER",
     {"ID"},
     udaNoAction,
     udaCascade,
     "",
     false,
     "",
     12,
     "ALTER TABLE ORDERS ADD CONSTRAINT FK_ORDERS_CUST FOREIGN KEY (CUST_ID) REFERENCES "
     "CUSTOMER (ID) ON DELETE CASCADE",
     "ALTER TABLE ORDERS DROP CONSTRAINT FK_ORDERS_CUST"},
    {"ForeignKeyAllRules",
     ctFKey,
     "FK_A",
     "",
     {"A", "B"},
     "CUSTOMER",
     {"X", "Y"},
     udaNull,
     udaDefault,
     "",
     false,
     "",
     0,
     "ALTER TABLE ORDERS ADD CONSTRAINT FK_A FOREIGN KEY (A, B) REFERENCES CUSTOMER (X, Y) ON "
     "UPDATE SET NULL ON DELETE SET DEFAULT",
     "ALTER TABLE ORDERS DROP CONSTRAINT FK_A"},
    {"ForeignKeyRulesLeftOutForOldDiskStructure",
     ctFKey,
     "FK_A",
     "",
     {"A"},
     "CUSTOMER",
     {},
     udaRestrict,
     udaCascade,
     "",
     false,
     "",
     8,
     "ALTER TABLE ORDERS ADD CONSTRAINT FK_A FOREIGN KEY (A) REFERENCES CUSTOMER",
     "ALTER TABLE ORDERS DROP CONSTRAINT FK_A"},
    {"ForeignKeyOnDescendingIndex",
     ctFKey,
     "",
     "INTEG_7",
     {"A"},
     "CUSTOMER",
     {"ID"},
     udaRestrict,
     udaNoAction,
     "IX_A",
     true,
     "",
     12,
     "ALTER TABLE ORDERS ADD FOREIGN KEY (A) REFERENCES CUSTOMER (ID) ON UPDATE RESTRICT\r\n"
     "USING DESC INDEX IX_A",
     "ALTER TABLE ORDERS DROP CONSTRAINT INTEG_7"},
    {"Check",
     ctCheck,
     "CHK_QTY",
     "",
     {},
     "",
     {},
     udaNoAction,
     udaNoAction,
     "",
     false,
     "(QTY > 0)",
     12,
     "ALTER TABLE ORDERS ADD CONSTRAINT CHK_QTY CHECK(QTY > 0)",
     "ALTER TABLE ORDERS DROP CONSTRAINT CHK_QTY"},
    {"QuotedNames",
     ctPKey,
     "Pk",
     "",
     {"ORDER", "id"},
     "",
     {},
     udaNoAction,
     udaNoAction,
     "",
     false,
     "",
     12,
     "ALTER TABLE ORDERS ADD CONSTRAINT \"Pk\" PRIMARY KEY (\"ORDER\", \"id\")",
     "ALTER TABLE ORDERS DROP CONSTRAINT \"Pk\""},
};

// The row's name field becomes the test name, so each must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, CtrTexts, ::testing::ValuesIn(kCtrCases),
                         [](const auto& i) { return std::string(i.param.name); });

using CtrPasses = KeysFixture;

// Two checks with no constraint name and different catalogue names must still be seen as the same
// check because their bodies match.
TEST_F(CtrPasses, UnnamedChecksPairByTheirDefinitionNotTheirSystemNames) {
  TCtrData* m = Key(M(), ctCheck, "", "ORDERS", {});
  TCtrData* t = Key(T(), ctCheck, "", "ORDERS", {});
  // Different system names, so a pairing that looked at them would fail to match m and t.
  m->SysName = "INTEG_4";
  t->SysName = "INTEG_91";
  m->SetBody("(QTY > 0)");
  t->SetBody("(QTY > 0)");
  // Filed again under the key the body makes.
  M().Ctr.SetKey(0, m->ObjKeyDef());
  // Index 0 is the only constraint in each collection here; both sides must be filed under the new
  // key, not just one.
  T().Ctr.SetKey(0, t->ObjKeyDef());
  // The pairing text has neither the constraint name nor the system name, so equal bodies on the
  // same table give equal texts.
  EXPECT_EQ(m->ObjKeyDef(), "ALTER TABLE ORDERS ADD CHECK(QTY > 0)");
  // Pairing must find t for m; drops and creates then produce an empty script, since nothing
  // differs once they are paired.
  Pair();
  EXPECT_EQ(m->RefObj(), t);
  DropConstraints(Args());
  // The kinds in the order the create passes handle them.
  CreateConstraints(Args(), {ctPKey, ctUnique, ctFKey, ctCheck, ctNotNull});
  EXPECT_TRUE(Script().empty()) << testing::PrintToString(Script());
}

// A primary key gains a column and two foreign keys reference it, so all three must be redone in
// an order the server accepts.
TEST_F(CtrPasses, ReferencedKeyIsDroppedAfterItsForeignKeysAndCreatedBeforeThem) {
  // The primary key's columns change; two foreign keys reference it.
  Key(M(), ctPKey, "PK_CUST", "CUSTOMER", {"ID", "BRANCH"});
  Key(M(), ctFKey, "FK_A", "ORDERS", {"CUST_ID", "BR"}, "CUSTOMER", {"ID", "BRANCH"});
  Key(M(), ctFKey, "FK_B", "INVOICE", {"CUST_ID", "BR"}, "CUSTOMER", {"ID", "BRANCH"});
  Key(T(), ctPKey, "PK_CUST", "CUSTOMER", {"ID"});
  Key(T(), ctFKey, "FK_A", "ORDERS", {"CUST_ID"}, "CUSTOMER", {"ID"});
  Key(T(), ctFKey, "FK_B", "INVOICE", {"CUST_ID"}, "CUSTOMER", {"ID"});
  // Each collection links its foreign keys to the keys they reference before Pair runs, so the
  // drop of PK_CUST can reach FK_A and FK_B.
  LinkReferencedKeys(M());
  LinkReferencedKeys(T());
  Pair();
  DropConstraints(Args());
  CreateConstraints(Args(), {ctPKey, ctUnique, ctFKey, ctCheck, ctNotNull});
  // The drop pass starts with a RECONNECT, drops both foreign keys before the key they reference,
  // then adds that key back before the foreign-key pass adds them.
  const std::vector<std::string> want = {
      // the keys are walked last to first: PK_CUST comes after FK_A and FK_B
      "RECONNECT",
      "ALTER TABLE ORDERS DROP CONSTRAINT FK_A",
      "ALTER TABLE INVOICE DROP CONSTRAINT FK_B",
      "ALTER TABLE CUSTOMER DROP CONSTRAINT PK_CUST",
      "/* Create Primary Key... */",
      "ALTER TABLE CUSTOMER ADD CONSTRAINT PK_CUST PRIMARY KEY (ID, BRANCH)",
      "/* Create Foreign Key... */",
      "RECONNECT",
      "ALTER TABLE ORDERS ADD CONSTRAINT FK_A FOREIGN KEY (CUST_ID, BR) REFERENCES CUSTOMER (ID, "
      "BRANCH)",
      "ALTER TABLE INVOICE ADD CONSTRAINT FK_B FOREIGN KEY (CUST_ID, BR) REFERENCES CUSTOMER (ID, "
      "BRANCH)",
  };
  EXPECT_EQ(Script(), want);
  // In want, position 1 holds FK_A's drop and position 5 PK_CUST's add; these checks expect those
  // operations and object kinds there.
  EXPECT_EQ(St(1)->Operation, odbDrop);
  EXPECT_EQ(St(1)->ObjType, dboFKey);
  EXPECT_EQ(St(5)->Operation, odbCreate);
  EXPECT_EQ(St(5)->ObjType, dboPKey);
}

// Only the delete rule of FK_A differs, so the key it references must not be dropped or added.
TEST_F(CtrPasses, ChangedForeignKeyIsDroppedAndAddedAlone) {
  TCtrData* m = Key(M(), ctFKey, "FK_A", "ORDERS", {"CUST_ID"}, "CUSTOMER", {"ID"});
  // The only difference between the two collections.
  m->OnDelete = udaCascade;
  Key(M(), ctPKey, "PK_CUST", "CUSTOMER", {"ID"});
  Key(T(), ctFKey, "FK_A", "ORDERS", {"CUST_ID"}, "CUSTOMER", {"ID"});
  Key(T(), ctPKey, "PK_CUST", "CUSTOMER", {"ID"});
  LinkReferencedKeys(M());
  LinkReferencedKeys(T());
  Pair();
  DropConstraints(Args());
  CreateConstraints(Args(), {ctPKey, ctUnique, ctFKey, ctCheck, ctNotNull});
  // Unlike the test above, no RECONNECT comes before the drop; one still comes before the add.
  const std::vector<std::string> want = {
      "ALTER TABLE ORDERS DROP CONSTRAINT FK_A",
      "/* Create Foreign Key... */",
      "RECONNECT",
      "ALTER TABLE ORDERS ADD CONSTRAINT FK_A FOREIGN KEY (CUST_ID) REFERENCES CUSTOMER (ID) ON "
      "DELETE CASCADE",
  };
  EXPECT_EQ(Script(), want);
}

// Only checks are compared: PK_OLD, found only in T(), is not dropped, and UQ_NEW, found only in
// M(), is not created; CHK_OLD, also only in T(), is dropped.
TEST_F(CtrPasses, KindsNotComparedAreLeftAlone) {
  Key(T(), ctPKey, "PK_OLD", "T1", {"ID"});
  Key(T(), ctCheck, "CHK_OLD", "T1", {})->SetBody("(A > 0)");
  Key(M(), ctUnique, "UQ_NEW", "T1", {"CODE"});
  Pair();
  DropConstraints(Args({coCheck}));
  CreateConstraints(Args({coCheck}), {ctPKey, ctUnique, ctFKey, ctCheck, ctNotNull});
  EXPECT_EQ(Script(), std::vector<std::string>{"ALTER TABLE T1 DROP CONSTRAINT CHK_OLD"});
}

// The referenced key is the primary or unique key of the named table whose column list equals the
// foreign key's reference columns.
TEST_F(CtrPasses, ReferencedKeyIsFoundByColumnsAmongPrimaryAndUniqueKeys) {
  TCtrData* pk = Key(M(), ctPKey, "PK_C", "C", {"ID"});
  TCtrData* uq = Key(M(), ctUnique, "UQ_C", "C", {"CODE", "BR"});
  TCtrData* toPk = Key(M(), ctFKey, "FK_1", "O", {"C_ID"}, "C", {"ID"});
  TCtrData* toUq = Key(M(), ctFKey, "FK_2", "O", {"CC", "BB"}, "C", {"CODE", "BR"});
  // BR is only part of UQ_C's columns, so a partial match is expected to find nothing.
  TCtrData* none = Key(M(), ctFKey, "FK_3", "O", {"X"}, "C", {"BR"});
  // A key of another table with the same columns is not it.
  Key(M(), ctPKey, "PK_D", "D", {"ID"});
  // Table E has no key in the collection at all.
  TCtrData* toNoTable = Key(M(), ctFKey, "FK_4", "O", {"D_ID"}, "E", {"ID"});
  // Both lookups, over the whole collection and over the table map, must give the same answer for
  // each key.
  const TKeysByTable byTable = KeysByTable(M());
  // pk is not a foreign key, so it is expected to find nothing.
  for (TCtrData* fk : {toPk, toUq, none, toNoTable, pk}) {
    SCOPED_TRACE(fk->ObjName());
    TCtrData* want = fk == toPk ? pk : fk == toUq ? uq : nullptr;
    EXPECT_EQ(FindReferencedKey(M(), *fk), want);
    EXPECT_EQ(FindReferencedKey(byTable, *fk), want);
  }
}

}  // namespace

namespace {

using ColumnChange = KeysFixture;

// A column that changes is taken away with what uses it (its DoBeforeDrop, as
// the column alteration runs it): the keys, indices and checks on it go, a
// foreign key that references such a key goes first, and the create passes
// put everything back from the master, the key before its foreign key.
TEST_F(ColumnChange, DropsAndRecreatesTheKeysIndicesAndChecksOnTheColumn) {
  // Makes a table holding the given columns in collection c; AddObj takes ownership, so the
  // pointer it returns is the one kept and cast back.
  auto table = [](TCustomObjs& c, const std::string& n, std::vector<std::string> cols) {
    auto t = std::make_unique<TTblData>(&c);
    t->SetObjName(n);
    TTblData* r = dynamic_cast<TTblData*>(c.AddObj(std::move(t)));
    for (const std::string& col : cols) {
      auto f = std::make_unique<TFldData>(&c);
      f->SetObjName(col);
      r->AddField(std::move(f));
    }
    return r;
  };
  // Index 0 holds M()'s check and index 1 T()'s, chosen by the bool c == &T().
  TCtrData* chk[2] = {};
  // Both collections get identical objects, so pairing alone finds no difference and every
  // statement comes from the column's drop step.
  for (TCustomObjs* c : {&M(), &T()}) {
    TTblData* cust = table(*c, "CUST", {"ID", "NAME"});
    TTblData* ord = table(*c, "ORD", {"NUM", "CUST_ID"});
    TCtrData* pk = Key(*c, ctPKey, "PK_CUST", "CUST", {"ID"});
    TCtrData* fk = Key(*c, ctFKey, "FK_ORD", "ORD", {"CUST_ID"}, "CUST", {"ID"});
    TCtrData* ck = Key(*c, ctCheck, "CHK_ID", "CUST", {});
    ck->SetBody("(ID > 0)");
    chk[c == &T()] = ck;
    TIdxData* ix = Index(*c, "IX_CUST", "CUST", {"NAME", "ID"});
    TFldData* id = cust->FieldByName("ID");
    // Each object on the column ID depends on it; the index also depends on NAME, and the foreign
    // key on its own column CUST_ID as well as on ID.
    c->LinkDepend(pk, id);
    c->LinkDepend(ck, id);
    c->LinkDepend(ix, id);
    c->LinkDepend(ix, cust->FieldByName("NAME"));
    c->LinkDepend(fk, ord->FieldByName("CUST_ID"));
    c->LinkDepend(fk, id);
    LinkReferencedKeys(*c);
  }
  Pair();
  // Run on T()'s column only; the foreign key goes because it references PK_CUST on ID.
  T().GetTableField("CUST", "ID")->DoBeforeDrop();
  // Indices are created before constraints, so IX_CUST is back before PK_CUST is added.
  CreateIndices(Args());
  CreateConstraints(Args(), {ctPKey, ctUnique, ctFKey, ctCheck, ctNotNull});
  // FK_ORD is dropped before PK_CUST and added after it; the index is dropped with its own comment
  // header, and an empty string follows its create.
  const std::vector<std::string> want = {
      "RECONNECT",
      "ALTER TABLE ORD DROP CONSTRAINT FK_ORD",
      "ALTER TABLE CUST DROP CONSTRAINT PK_CUST",
      "ALTER TABLE CUST DROP CONSTRAINT CHK_ID",
      "RECONNECT",
      "/* Drop: IX_CUST (TIdxData) */\r\nDROP INDEX IX_CUST",
      "/* Create index... */",
      "CREATE INDEX IX_CUST ON CUST(NAME, ID)",
      "",
      "/* Create Primary Key... */",
      "ALTER TABLE CUST ADD CONSTRAINT PK_CUST PRIMARY KEY (ID)",
      "/* Create Foreign Key... */",
      "RECONNECT",
      "ALTER TABLE ORD ADD CONSTRAINT FK_ORD FOREIGN KEY (CUST_ID) REFERENCES CUST (ID)",
      "/* Create Check... */",
      "ALTER TABLE CUST ADD CONSTRAINT CHK_ID CHECK(ID > 0)",
  };
  EXPECT_EQ(Script(), want);
  // M()'s check, chk[0], is expected to be marked as created by the check pass.
  EXPECT_TRUE(chk[0]->ObjCreated());
}

}  // namespace
