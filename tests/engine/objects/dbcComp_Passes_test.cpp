// Table and column texts and the passes over domains, tables and columns, on
// small structures built here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KindsFixture.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Prc.h"

namespace {

using Texts = std::vector<std::string>;

// A view with a recognisable CREATE text.
class TTestViw : public TViwData {
 public:
  using TViwData::TViwData;
  // Builds the CREATE text from the object's name and body, so tests can compare view texts
  // exactly: a view V with body "SELECT A FROM T" gives "CREATE VIEW V AS SELECT A FROM T".
  std::string Def() const override { return "CREATE VIEW " + ObjName() + " AS " + Body(); }
};

// ---------------------------------------------------------------------------
// Table and column texts.

TEST_F(KindsFixture, CreateTableText) {
  // A NUMERIC(18,2) domain; a column built on it is written with the domain's name, as AMOUNT
  // DM_MONEY, not with the domain's own type.
  TDmnData* dm = Domain(M(), "DM_MONEY", iftNumeric);
  dm->Data()->Precision = 18;
  dm->Data()->Scale = 2;
  TTblData* t = Table(M(), "CUSTOMER");
  // A column marked not nullable gets NOT NULL after its type; the other columns carry no
  // nullability clause.
  Column(t, "ID", iftInteger)->Nullable = false;
  Column(t, "NAME", iftVarchar, 80);
  OnDomain(t, "AMOUNT", "DM_MONEY");
  // Columns are joined by ",\r\n" in the order they were added, inside one pair of brackets after
  // the table name.
  EXPECT_EQ(t->Def(),
            "CREATE TABLE CUSTOMER(ID INTEGER NOT NULL,\r\nNAME VARCHAR(80),\r\nAMOUNT DM_MONEY)");
  // For a table the create text is the whole definition, while the drop text is only DROP TABLE
  // and the name.
  EXPECT_EQ(t->CreateDef(), t->Def());
  EXPECT_EQ(t->DropDef(), "DROP TABLE CUSTOMER");
  // TOTAL is computed from AMOUNT and is added last, so with the skip flag off it should appear at
  // the end of the list.
  Computed(t, "TOTAL", "(AMOUNT * 2)");
  // With the skip flag on, computed columns are left out of the definition, so the text is the
  // same as before TOTAL was added.
  t->SetSkipComputedDef(true);
  EXPECT_EQ(t->Def(),
            "CREATE TABLE CUSTOMER(ID INTEGER NOT NULL,\r\nNAME VARCHAR(80),\r\nAMOUNT DM_MONEY)");
  // With the flag off again, TOTAL comes back as the last column, written as its name, COMPUTED BY
  // and its body.
  t->SetSkipComputedDef(false);
  EXPECT_EQ(t->Def(),
            "CREATE TABLE CUSTOMER(ID INTEGER NOT NULL,\r\nNAME VARCHAR(80),\r\nAMOUNT "
            "DM_MONEY,\r\nTOTAL COMPUTED BY (AMOUNT * 2))");
}

// Global temporary tables, external tables, and names that need double quotes.
TEST_F(KindsFixture, TemporaryExternalAndQuotedTables) {
  TTblData* g = Table(M(), "TMP");
  g->GlobalTemporary = true;
  g->TblOnCommit = tocPreserve;
  Column(g, "A", iftInteger);
  // The ON COMMIT clause follows the closing bracket after "\r\n ", and it follows the table's
  // TblOnCommit value.
  EXPECT_EQ(g->Def(), "CREATE GLOBAL TEMPORARY TABLE TMP(A INTEGER)\r\n ON COMMIT PRESERVE ROWS");
  g->TblOnCommit = tocDelete;
  EXPECT_EQ(g->Def(), "CREATE GLOBAL TEMPORARY TABLE TMP(A INTEGER)\r\n ON COMMIT DELETE ROWS");

  TTblData* x = Table(M(), "EXT");
  // The single quote in the path must come out doubled in the EXTERNAL FILE literal.
  x->ExternalFile = "/data/o'hara.txt";
  Column(x, "A", iftChar, 10);
  // The EXTERNAL FILE clause sits between the table name and the column list, each on its own
  // line.
  EXPECT_EQ(x->Def(), "CREATE TABLE EXT\r\nEXTERNAL FILE '/data/o''hara.txt'\r\n(A CHAR(10))");

  // A mixed-case table name is written in double quotes in every text that names it.
  TTblData* q = Table(M(), "Order");
  Column(q, "Qty", iftInteger);
  Column(q, "USER", iftInteger);
  Column(q, "MY$COL", iftInteger);
  Column(q, "ROW_COUNT", iftInteger);
  // Qty is quoted for its case, and USER and ROW_COUNT are quoted even though they are upper case;
  // MY$COL is left bare.
  EXPECT_EQ(q->Def(),
            "CREATE TABLE \"Order\"(\"Qty\" INTEGER,\r\n\"USER\" INTEGER,\r\nMY$COL "
            "INTEGER,\r\n\"ROW_COUNT\" INTEGER)");
  EXPECT_EQ(q->DropDef(), "DROP TABLE \"Order\"");
  // A column's create and drop texts are ALTER TABLE statements on its owner, with the owner's
  // quoted name.
  EXPECT_EQ(q->Flds[0]->CreateDef(), "ALTER TABLE \"Order\" ADD \"Qty\" INTEGER");
  EXPECT_EQ(q->Flds[0]->DropDef(), "ALTER TABLE \"Order\" DROP \"Qty\"");
}

TEST_F(KindsFixture, AddAndDropColumnTexts) {
  TTblData* t = Table(M(), "CUSTOMER");
  TFldData* p = Column(t, "PHONE", iftVarchar, 20);
  EXPECT_EQ(p->CreateDef(), "ALTER TABLE CUSTOMER ADD PHONE VARCHAR(20)");
  EXPECT_EQ(p->DropDef(), "ALTER TABLE CUSTOMER DROP PHONE");
  // Built straight on the structure with no table, so the owner name comes only from OwnName;
  // "loose" is lower case and so is quoted.
  TFldData loose(&M());  // no owning object: its owner's name
  loose.SetObjName("F");
  loose.OwnName = "loose";
  loose.FieldType = iftDate;
  EXPECT_EQ(loose.CreateDef(), "ALTER TABLE \"loose\" ADD F DATE");
}

// ---------------------------------------------------------------------------
// Passes.

TEST_F(KindsFixture, NewTableWithComputedColumnsAfterTheColumnsTheyUse) {
  // TOTAL is added first, so only the links below tell the passes it needs QTY and PRICE.
  TTblData* t = Table(M(), "T");
  TFldData* total = Computed(t, "TOTAL", "(QTY * PRICE)");
  TFldData* qty = Column(t, "QTY", iftInteger);
  TFldData* price = Column(t, "PRICE", iftInteger);
  M().LinkDepend(total, qty);
  M().LinkDepend(total, price);
  // The new table is created without the computed column, and TOTAL is added afterwards by ALTER
  // TABLE; each statement is followed by a "\r\n" entry.
  EXPECT_EQ(Compare(),
            (Texts{"/* Create Table... */", "CREATE TABLE T(QTY INTEGER,\r\nPRICE INTEGER)", "\r\n",
                   "ALTER TABLE T ADD TOTAL COMPUTED BY (QTY * PRICE)", "\r\n"}));
  // The progress log gets one line for the tables pass and one naming table T.
  EXPECT_NE(std::find(log.begin(), log.end(), "Đang kiểm tra tables..."), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Đang kiểm tra table:T"), log.end());
}

// A chain C1 needs C2, and C2 needs A, declared in the reverse of the order they must be created
// in.
TEST_F(KindsFixture, ComputedColumnsUsingEachOtherComeInTheirOrder) {
  TTblData* t = Table(M(), "T");
  TFldData* c1 = Computed(t, "C1", "(C2 + 1)");
  TFldData* c2 = Computed(t, "C2", "(A * 2)");
  TFldData* a = Column(t, "A", iftInteger);
  M().LinkDepend(c1, c2);
  M().LinkDepend(c2, a);
  Texts s = Compare();
  // Gives the index of a text in the script, or s.size() when the text is absent.
  auto at = [&](const std::string& x) { return std::find(s.begin(), s.end(), x) - s.begin(); };
  // Both computed columns must be in the script before their positions are compared; a missing
  // text would give s.size() and make the order checks meaningless.
  ASSERT_LT(at("ALTER TABLE T ADD C2 COMPUTED BY (A * 2)"), static_cast<long>(s.size()));
  ASSERT_LT(at("ALTER TABLE T ADD C1 COMPUTED BY (C2 + 1)"), static_cast<long>(s.size()));
  EXPECT_LT(at("CREATE TABLE T(A INTEGER)"), at("ALTER TABLE T ADD C2 COMPUTED BY (A * 2)"));
  EXPECT_LT(at("ALTER TABLE T ADD C2 COMPUTED BY (A * 2)"),
            at("ALTER TABLE T ADD C1 COMPUTED BY (C2 + 1)"));
}

// T exists on both sides with A, so only B and C are new; the dependant C must come after B even
// though it was added before B.
TEST_F(KindsFixture, NewColumnsOfAPairedTableComputedLast) {
  TTblData* t = Table(M(), "T");
  Column(t, "A", iftInteger);
  TFldData* c = Computed(t, "C", "(B * 2)");
  TFldData* b = Column(t, "B", iftVarchar, 10);
  M().LinkDepend(c, b);
  // The target's T has only A, which makes T a paired table rather than a new one.
  Column(Table(T(), "T"), "A", iftInteger);
  EXPECT_EQ(Compare(),
            (Texts{"ALTER TABLE T ADD B VARCHAR(10)", "ALTER TABLE T ADD C COMPUTED BY (B * 2)"}));
}

// The domain is missing on the target; the domain pass runs before the column pass, so CODE can be
// added on it.
TEST_F(KindsFixture, DomainCreatedBeforeTheColumnThatNeedsIt) {
  Domain(M(), "DM_CODE", iftChar, 3);
  TTblData* t = Table(M(), "T");
  Column(t, "A", iftInteger);
  OnDomain(t, "CODE", "DM_CODE");
  Column(Table(T(), "T"), "A", iftInteger);
  EXPECT_EQ(Compare(), (Texts{"/* Create Domains... */", "CREATE DOMAIN DM_CODE AS CHAR(3)",
                              "ALTER TABLE T ADD CODE DM_CODE"}));
}

// Same structures as above, but the column is reached before any domain pass runs.
TEST_F(KindsFixture, DomainOfANewColumnCreatedOnTheWayWhenThePassesMeetItFirst) {
  Domain(M(), "DM_CODE", iftChar, 3);
  TTblData* t = Table(M(), "T");
  Column(t, "A", iftInteger);
  TFldData* code = OnDomain(t, "CODE", "DM_CODE");
  Column(Table(T(), "T"), "A", iftInteger);
  // Objects are linked and existing ones marked first, so that CreateDependDef can find the domain
  // and see that it is missing.
  cmp.LinkObjects();
  cmp.MarkExisting();
  // Creating the column creates its missing domain first, giving the two statements in that order.
  code->CreateDependDef();  // a column met before the domain pass
  EXPECT_EQ(Statements(),
            (Texts{"CREATE DOMAIN DM_CODE AS CHAR(3)", "ALTER TABLE T ADD CODE DM_CODE"}));
}

// OLD is only on the target and is used by a computed column, a procedure and an index, each of
// which must be dealt with before OLD can go.
TEST_F(KindsFixture, DroppedColumnTakesItsDependantsFirst) {
  TTblData* mt = Table(M(), "T");
  Column(mt, "A", iftInteger);
  TTblData* t = Table(T(), "T");
  Column(t, "A", iftInteger);
  TFldData* old = Column(t, "OLD", iftInteger);
  TFldData* c = Computed(t, "C", "(OLD + 1)");
  Column(mt, "C", iftUnknown)->SetBody("(OLD + 1)");  // unchanged: no column alteration
  // P exists on both sides; the target's body reads OLD, so it is emptied to BEGIN EXIT; END
  // before the drop instead of being dropped.
  auto* p = Add<TPrcData>(T(), "P", "BEGIN SELECT OLD FROM T; END");
  Add<TPrcData>(M(), "P", "BEGIN END");
  // An index on T that exists only on the target and depends on OLD, so it is dropped before the
  // column.
  auto* ix = Add<TIdxData>(T(), "IX_OLD");
  ix->TblName = "T";
  T().LinkDepend(c, old);
  T().LinkDepend(p, old);
  T().LinkDepend(ix, old);
  Texts s = Compare();
  // Guards the indexing below and prints the whole script when it is too short.
  ASSERT_GE(s.size(), 8u) << ::testing::PrintToString(s);
  EXPECT_EQ(s[0], "/* Drop table-fields... */");
  EXPECT_EQ(s[1], "/* Empty P for drop T(OLD) */");
  EXPECT_EQ(s[2], "ALTER PROCEDURE P AS\r\n BEGIN EXIT; END");
  EXPECT_EQ(s[3], "/* Drop T(C) for drop T(OLD) */");
  EXPECT_EQ(s[4], "ALTER TABLE T DROP C");
  EXPECT_EQ(s[5], "RECONNECT");  // every index drop follows a reconnect
  EXPECT_EQ(s[6], "/* Drop: IX_OLD (TIdxData) */\r\nDROP INDEX IX_OLD");
  EXPECT_EQ(s[7], "ALTER TABLE T DROP OLD");
}

// GONE is only on the target, so it is dropped; KEEP is the same on both sides and gives nothing.
TEST_F(KindsFixture, DroppedTableAfterAReconnect) {
  Column(Table(M(), "KEEP"), "A", iftInteger);
  Column(Table(T(), "KEEP"), "A", iftInteger);
  Column(Table(T(), "GONE"), "A", iftInteger);
  Texts s = Compare();
  ASSERT_EQ(s.size(), 4u) << ::testing::PrintToString(s);
  // The first of the last four executor statements is a reconnect, placed before the drop-tables
  // header and the DROP TABLE.
  EXPECT_EQ(exec.GetStatement(exec.StatementsCount() - 4)->Typ, stReconnect);
  EXPECT_EQ(s[1], "/* Drop tables... */");
  EXPECT_EQ(s[2], "DROP TABLE GONE");
}

// Both sides get the same domain, plain column, domain column and computed column.
TEST_F(KindsFixture, IdenticalStructuresGiveNothing) {
  for (TCustomObjs* c : {&M(), &T()}) {
    Domain(*c, "DM", iftVarchar, 10);
    TTblData* t = Table(*c, "T");
    Column(t, "A", iftInteger);
    OnDomain(t, "B", "DM");
    Computed(t, "C", "(A + 1)");
  }
  // No statement at all, not even a section header, when nothing differs.
  EXPECT_EQ(Compare(), Texts{});
  // The master table is still flagged as existing on the target and as compared.
  EXPECT_TRUE(M().GetTable("T")->Exists);
  EXPECT_TRUE(M().GetTable("T")->Compare);
}

// ---------------------------------------------------------------------------
// Domain alteration.

struct AlterCase {
  // Case name, also used as the generated test name.
  const char* name;
  // Changes the master's and the target's domain data away from the shared VARCHAR(20) start.
  std::function<void(TFldData& m, TFldData& t)> set;
  // When true, the target gets ODS major 12, which switches on the other statements these cases
  // expect.
  bool fb3;
  // Expected script from Compare, comments included.
  Texts statements;
  // Expected warnings, in order.
  Texts warnings;
};

class AlterDomainTest : public KindsFixture, public ::testing::WithParamInterface<AlterCase> {};

TEST_P(AlterDomainTest, Statements) {
  // Both domains start as VARCHAR(20), so only what the case's setter changes differs.
  TDmnData* m = Domain(M(), "X", iftVarchar, 20);
  TDmnData* t = Domain(T(), "X", iftVarchar, 20);
  GetParam().set(*m->Data(), *t->Data());
  // The ODS version is set on the target's database options only, after the setter has run.
  if (GetParam().fb3) T().IBServerOptions().IBDatabaseOptions().ODSMajorVersion = 12;
  EXPECT_EQ(Compare(), GetParam().statements);
  EXPECT_EQ(Warnings(), GetParam().warnings);
}

// Sets a character length and a byte length four times as long: 20 characters give 80 bytes, the
// RDB$FIELD_LENGTH=80 in the narrowing case.
void Len(TFldData& f, int n) {
  f.CharLength = n;
  f.FieldLength = n * 4;
}

// Widening and INTEGER to BIGINT use ALTER DOMAIN TYPE; narrowing, nullability and blob attributes
// update RDB$FIELDS directly, except where ODS 12 gives ALTER DOMAIN or a refusal.
const AlterCase kAlterCases[] = {
    {"Widening",
     [](TFldData& m, TFldData& t) { Len(m, 40), Len(t, 20); },
     false,
     {"ALTER DOMAIN X TYPE VARCHAR(40)"},
     {"Domain X: DataType conversion VARCHAR(20) -> VARCHAR(40)"}},
    {"WideningShowsTheTargetsAttributes",
     [](TFldData& m, TFldData& t) {
       // The defaults are equal, so no default statement is written, but the conversion warning
       // still lists the target's DEFAULT.
       Len(m, 40), Len(t, 20);
       t.FDefValue = "'A'";
       m.FDefValue = "'A'";
     },
     false,
     {"ALTER DOMAIN X TYPE VARCHAR(40)"},
     {"Domain X: DataType conversion VARCHAR(20) DEFAULT 'A' -> VARCHAR(40)"}},
    {"Narrowing",
     [](TFldData& m, TFldData& t) { Len(m, 20), Len(t, 40); },
     false,
     {"UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=80, RDB$CHARACTER_LENGTH=20\r\n  WHERE "
      "RDB$FIELD_NAME='X'"},
     {"Domain X: character length alter"}},
    {"NarrowingOnFirebird3IsRefused",
     [](TFldData& m, TFldData& t) { Len(m, 20), Len(t, 40); },
     true,
     {"/* Domain X not changed: VARCHAR(40) -> VARCHAR(20) needs an update of the system tables, "
      "which the server refuses */"},
     {"Domain X not changed: VARCHAR(40) -> VARCHAR(20) needs an update of the system tables, "
      "which the server refuses"}},
    {"DefaultOnly",
     [](TFldData& m, TFldData&) { m.FDefValue = "'N'"; },
     false,
     {"ALTER DOMAIN X SET DEFAULT 'N'"},
     {}},
    {"DefaultDropped",
     [](TFldData&, TFldData& t) { t.FDefValue = "'N'"; },
     false,
     {"ALTER DOMAIN X DROP DEFAULT"},
     {}},
    {"NotNull",
     [](TFldData& m, TFldData&) { m.Nullable = false; },
     false,
     {"Update Rdb$Fields set Rdb$Null_Flag = 1\r\nwhere Rdb$Field_Name='X'"},
     {"Domain X: Nullable difference"}},
    {"Nullable",
     [](TFldData&, TFldData& t) { t.Nullable = false; },
     false,
     {"Update Rdb$Fields set Rdb$Null_Flag = NULL\r\nwhere Rdb$Field_Name='X'"},
     {"Domain X: Nullable difference"}},
    {"NotNullOnFirebird3",
     [](TFldData& m, TFldData&) { m.Nullable = false; },
     true,
     {"ALTER DOMAIN X SET NOT NULL"},
     {"Domain X: Nullable difference"}},
    {"NullableOnFirebird3",
     [](TFldData&, TFldData& t) { t.Nullable = false; },
     true,
     {"ALTER DOMAIN X DROP NOT NULL"},
     {"Domain X: Nullable difference"}},
    {"CheckChanged",
     [](TFldData& m, TFldData& t) {
       // A changed check is dropped and then added again under one comment header.
       m.CheckDef = "(VALUE > 1)";
       t.CheckDef = "(VALUE > 0)";
     },
     false,
     {"/* Alter Domain: X - Check(...) */", "ALTER DOMAIN X DROP CONSTRAINT",
      "ALTER DOMAIN X ADD CHECK(VALUE > 1)"},
     {}},
    {"CheckAdded",
     [](TFldData& m, TFldData&) { m.CheckDef = "(VALUE <> '')"; },
     false,
     {"/* Alter Domain: X - Check(...) */", "ALTER DOMAIN X ADD CHECK(VALUE <> '')"},
     {}},
    {"BlobSegmentOnly",
     [](TFldData& m, TFldData& t) {
       // Both are blobs that differ only in segment size, so a single RDB$SEGMENT_LENGTH update is
       // written, with its warning.
       m.FieldType = t.FieldType = iftBlob;
       m.BlobSegSize = 4096;
       t.BlobSegSize = 80;
     },
     false,
     {"Update Rdb$Fields set RDB$SEGMENT_LENGTH = 4096\r\nwhere Rdb$Field_Name='X'"},
     {"Domain X: Blob SEGMENT SIZE difference"}},
    {"BlobSubType",
     [](TFldData& m, TFldData& t) {
       // Only the master's sub type is set; the target keeps its starting value.
       m.FieldType = t.FieldType = iftBlob;
       m.BlobSubType = 1;
     },
     false,
     {"Update Rdb$Fields set RDB$FIELD_SUB_TYPE = 1\r\nwhere Rdb$Field_Name='X'"},
     {"Domain X: Blob SUB_TYPE difference"}},
    {"IntegerToBigInt",
     [](TFldData& m, TFldData& t) {
       // A type change between integer types goes through ALTER DOMAIN TYPE with a conversion
       // warning.
       m.FieldType = iftBigInt;
       t.FieldType = iftInteger;
     },
     false,
     {"ALTER DOMAIN X TYPE BIGINT"},
     {"Domain X: DataType conversion INTEGER -> BIGINT"}},
    {"Same", [](TFldData&, TFldData&) {}, false, {}, {}},
};

// Each case runs as its own test, named after the case's name.
INSTANTIATE_TEST_SUITE_P(Cases, AlterDomainTest, ::testing::ValuesIn(kAlterCases),
                         [](const auto& i) { return std::string(i.param.name); });

// DM_OLD is only on the target and is used by the target's V; the master's V has the same name but
// does not use it.
TEST_F(KindsFixture, DroppedDomainsViewIsFlaggedAndCreatedAgain) {
  Table(M(), "T");
  auto* mv = Add<TTestViw>(M(), "V", "SELECT A FROM T");
  // The master's current definition is what V is created again from after the drop.
  mv->SetCurrentDefinition("CREATE VIEW V AS SELECT A FROM T");
  TDmnData* d = Domain(T(), "DM_OLD", iftInteger);
  Table(T(), "T");
  auto* v = Add<TTestViw>(T(), "V", "SELECT CAST(A AS DM_OLD) FROM T");
  T().LinkDepend(v, d);
  // Only domains are compared, so V is touched only because it depends on the domain being
  // dropped.
  cmp.SetCompareObjects({coDomain});
  Texts s = Compare();
  // Prints both the script and the operations when the script is too short to index.
  ASSERT_GE(s.size(), 3u) << ::testing::PrintToString(s) << ::testing::PrintToString(Ops());
  EXPECT_EQ(s[0], "/* Drop domains... */");
  // The view goes before its domain and comes back from the master.
  EXPECT_EQ(Ops(), (Texts{"odbDrop V", "odbDrop DM_OLD", "odbCreate V"}));
  // The third entry from the end is the domain drop, with its comment and statement in one text.
  EXPECT_EQ(s.end()[-3], "/* Drop: DM_OLD (TDmnData) */\r\nDROP DOMAIN DM_OLD");
  EXPECT_EQ(s.end()[-2], "/* Create view: V (ViwData.CreateDependDef) */");
  EXPECT_EQ(s.back(), "CREATE VIEW V AS SELECT A FROM T");
  // After being created again, neither view is left flagged for recreation.
  EXPECT_FALSE(v->ReCreate());
  EXPECT_FALSE(mv->ReCreate());
  // The target's V now carries the master's definition.
  EXPECT_EQ(v->CurrentDefinition(), mv->CurrentDefinition());
  // The dropped domain is not marked as created.
  EXPECT_FALSE(d->ObjCreated());
}

}  // namespace

namespace {

// A is temporary only on the target and B only on the master.
TEST_F(KindsFixture, TemporaryTableBecomesOrdinaryButNeverTheOtherWay) {
  TTblData* a = Table(M(), "A");
  Column(a, "X", iftInteger);
  TTblData* ta = Table(T(), "A");
  Column(ta, "X", iftInteger);
  ta->GlobalTemporary = true;
  ta->TblOnCommit = tocDelete;
  TTblData* b = Table(M(), "B");
  Column(b, "X", iftInteger);
  b->GlobalTemporary = true;
  b->TblOnCommit = tocPreserve;
  Column(Table(T(), "B"), "X", iftInteger);
  // B would have to become temporary, which this comparison refuses; the text is written both as a
  // script comment and as a warning.
  const std::string refused =
      "Table B not converted to a global temporary table: its rows would be lost";
  // A is dropped and created again as an ordinary table; for B only the comment is written.
  EXPECT_EQ(Compare(),
            (Texts{"DROP TABLE A", "CREATE TABLE A(X INTEGER)", "/* " + refused + " */"}));
  EXPECT_EQ(Warnings(), Texts{refused});
}

// The master has columns A, B and the target has B, A: the same columns in the other order.
TEST_F(KindsFixture, PositionsOnlyWithTheOption) {
  for (TCustomObjs* c : {&M(), &T()}) {
    TTblData* t = Table(*c, "T");
    Column(t, c == &M() ? "A" : "B", iftInteger);
    Column(t, c == &M() ? "B" : "A", iftInteger);
  }
  // Without the option, a different column order gives no statement.
  EXPECT_EQ(Compare(), Texts{});
  // The table is only flagged for a position update.
  EXPECT_TRUE(M().GetTable("T")->UpdateFieldPosition());  // reordered, flagged only
  // With the option on, the flag leads to ALTER COLUMN POSITION statements.
  cmp.IBServerOptions().IBCompareOptions().SetUpdateFieldPosition(true);
  // One move puts both in order.
  EXPECT_EQ(Compare(), (Texts{"ALTER TABLE T ALTER COLUMN B POSITION 2"}));
  // Writing the moves clears the flag.
  EXPECT_FALSE(M().GetTable("T")->UpdateFieldPosition());
  // For an InterBase 5 server the same move is written as an update of RDB$RELATION_FIELDS instead
  // of ALTER COLUMN.
  cmp.IBServerOptions().SetSQLServerVersion(st_InterBase_5x);
  M().GetTable("T")->SetUpdateFieldPosition(true);
  UpdateFieldPositions(cmp);
  EXPECT_EQ(Statements().back(),
            "UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION = 2\r\n WHERE RDB$RELATION_NAME = "
            "'T' AND RDB$FIELD_NAME = 'B'");
}

}  // namespace
