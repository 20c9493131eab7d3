// Domains, tables and fields read from real databases built by the tests, and
// the text and number rules the steps share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IBExtractFixture.h"
#include "engine/access/dbcConnection_IBO.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Tbl.h"

namespace {

// ---------------------------------------------------------------------------
// The default clean-up.

struct DefaultCase {
  // The default text as stored in the catalogue, for example "DEFAULT 'N'", paired with what
  // CleanDefault must return for it.
  const char* source;
  const char* clean;
};

// Runs CleanDefault once for each DefaultCase listed in the instantiation below.
class CleanDefaultTest : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(CleanDefaultTest, Cleans) {
  // The source is streamed only when the check fails, so the message names the case that broke.
  EXPECT_EQ(TIBDBExtract::CleanDefault(GetParam().source), GetParam().clean) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CleanDefaultTest,
    ::testing::Values(DefaultCase{"DEFAULT 'N'", "'N'"}, DefaultCase{"DEFAULT 0", "0"},
                      DefaultCase{"default 0", "0"}, DefaultCase{"  DEFAULT   0  ", "0"},
                      DefaultCase{"DEFAULT 'A /* x */'", "'A /* x */'"},
                      DefaultCase{"DEFAULT 0 /* zero */", "0"},
                      DefaultCase{"DEFAULT /* a */ 1 /* b */", "1"},
                      DefaultCase{"DEFAULT 'it''s /* no */'", "'it''s /* no */'"},
                      DefaultCase{"DEFAULT \"x /* y */\"", "\"x /* y */\""},
                      DefaultCase{"DEFAULT 0 -- kept", "0 -- kept"}, DefaultCase{"= 5", "5"},
                      DefaultCase{"=5", "5"}, DefaultCase{"DEFAULTS", "DEFAULTS"},
                      DefaultCase{"DEFAULT 1 /* open", "1"}, DefaultCase{"", ""},
                      DefaultCase{"'unclosed /* x */", "'unclosed /* x */"}));

// ---------------------------------------------------------------------------
// Numeric type inference.

struct NumericCase {
  // Label streamed with every failed check so the case can be found.
  const char* what;
  // The type code goes both to FldTypeFromIbType and to InferNumericType. Scale is passed as
  // stored, negative for decimals: -2 comes back as Scale 2.
  int type, subType, scale, precision;
  // hasPrecision false means no precision value is available. odsGE10 false makes the case behave
  // as the label's "before ODS 10".
  bool hasPrecision, odsGE10;
  // The expected declared type and the integral storage type, or iftUnknown where nothing numeric
  // is inferred.
  TDBFieldType fieldType, numericType;
  // Expected Precision and Scale after inference.
  int outPrecision, outScale;
};

class InferNumericTest : public ::testing::TestWithParam<NumericCase> {};

TEST_P(InferNumericTest, Infers) {
  const NumericCase& c = GetParam();
  TFldData f;
  // FieldType is first set from the type code, as during extraction. The non-numeric cases ("plain
  // INTEGER", "plain VARCHAR") expect that type to remain unchanged.
  f.FieldType = f.FldTypeFromIbType(c.type);
  TIBDBExtract::InferNumericType(f, c.type, c.subType, c.scale, c.precision, c.hasPrecision,
                                 c.odsGE10);
  EXPECT_EQ(f.FieldType, c.fieldType) << c.what;
  EXPECT_EQ(f.NumericFieldType, c.numericType) << c.what;
  EXPECT_EQ(f.Precision, c.outPrecision) << c.what;
  EXPECT_EQ(f.Scale, c.outScale) << c.what;
}

// Worked cases follow. NUMERIC(9,2) has sub-type 1, scale -2 and precision 9, and gives iftNumeric
// stored as iftInteger with precision 9 and scale 2. With no precision, integer storage takes
// precision 9. SMALLINT storage caps a stated precision of 7 at 4. Sub-type 0 with a scale still
// gives iftNumeric. Sub-type 1 with scale -3 and no precision keeps iftInteger and no storage
// type, yet still gets 9 and 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, InferNumericTest,
    ::testing::Values(
        NumericCase{"NUMERIC(9,2) as INTEGER", 8, 1, -2, 9, true, true, iftNumeric, iftInteger, 9,
                    2},
        NumericCase{"DECIMAL(9,2) as INTEGER", 8, 2, -2, 9, true, true, iftDecimal, iftInteger, 9,
                    2},
        NumericCase{"INTEGER, scale -2, no precision", 8, 0, -2, 0, true, true, iftNumeric,
                    iftInteger, 9, 2},
        NumericCase{"no precision column", 8, 0, -2, 0, false, true, iftNumeric, iftInteger, 9, 2},
        NumericCase{"precision capped at 4 for SMALLINT", 7, 1, -1, 7, true, true, iftNumeric,
                    iftSmallInt, 4, 1},
        NumericCase{"NUMERIC(18,4) as BIGINT", 16, 1, -4, 18, true, true, iftNumeric, iftBigInt, 18,
                    4},
        NumericCase{"BIGINT before ODS 10 is not integral", 16, 1, -4, 18, true, false, iftBigInt,
                    iftUnknown, 18, 4},
        NumericCase{"NUMERIC(4) scale 0", 7, 1, 0, 4, true, true, iftNumeric, iftSmallInt, 4, 0},
        NumericCase{"dialect 1 NUMERIC(15,2) as DOUBLE", 27, 0, -2, 0, true, true, iftNumeric,
                    iftDoublePrecision, 15, 2},
        NumericCase{"plain INTEGER", 8, 0, 0, 0, true, true, iftInteger, iftUnknown, 0, 0},
        NumericCase{"plain VARCHAR", 37, 0, 0, 0, true, true, iftVarchar, iftUnknown, 0, 0},
        NumericCase{"scale with sub-type 1 and no precision", 8, 1, -3, 0, true, true, iftInteger,
                    iftUnknown, 9, 3}));

// Relation type text as read, either a number or words, with the expected temporary flag and
// on-commit kind.
struct RelationTypeCase {
  const char* text;
  bool globalTemporary;
  TTblOnCommit onCommit;
};

class RelationTypeTest : public ::testing::TestWithParam<RelationTypeCase> {};

TEST_P(RelationTypeTest, GivesTheTableKind) {
  TTblData t;
  // SetRelationType fills both fields of a fresh TTblData from the text alone.
  TIBDBExtract::SetRelationType(t, GetParam().text);
  EXPECT_EQ(t.GlobalTemporary, GetParam().globalTemporary) << GetParam().text;
  EXPECT_EQ(t.TblOnCommit, GetParam().onCommit) << GetParam().text;
}

// "4" and "5" must match the PRESERVE and DELETE wordings. "0" and "2" are not temporary. "GLOBAL
// TEMPORARY" without a kind is temporary with tocUnknown.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelationTypeTest,
    ::testing::Values(RelationTypeCase{"0", false, tocUnknown},
                      RelationTypeCase{"2", false, tocUnknown},
                      RelationTypeCase{"GLOBAL TEMPORARY", true, tocUnknown},
                      RelationTypeCase{"GLOBAL TEMPORARY DELETE", true, tocDelete},
                      RelationTypeCase{"5", true, tocDelete},
                      RelationTypeCase{"GLOBAL TEMPORARY PRESERVE", true, tocPreserve},
                      RelationTypeCase{"4", true, tocPreserve}));

// For character types, a zero character length falls back to the byte length, while a non-zero one
// wins (10 over 40). Non-character types give 0 whatever their byte length.
TEST(FieldCharLength, ACharacterTypeWithoutACharacterLengthTakesItsByteLength) {
  EXPECT_EQ(TIBDBExtract::FieldCharLength(iftVarchar, 0, 40), 40);
  EXPECT_EQ(TIBDBExtract::FieldCharLength(iftChar, 0, 3), 3);
  EXPECT_EQ(TIBDBExtract::FieldCharLength(iftCstring, 0, 8), 8);
  EXPECT_EQ(TIBDBExtract::FieldCharLength(iftVarchar, 10, 40), 10);
  EXPECT_EQ(TIBDBExtract::FieldCharLength(iftInteger, 0, 4), 0);
  EXPECT_EQ(TIBDBExtract::FieldCharLength(iftBlob, 0, 8), 0);
}

TEST(SourceText, LineBreaksStayAsStoredAndTheTextIsTrimmed) {
  // Only the outer blanks and line breaks are trimmed. Inner \n, \r\n and lone \r are kept as
  // stored, also inside string literals in the next case.
  EXPECT_EQ(TIBDBExtract::SourceText("  a\nb\r\nc\rd \n"), "a\nb\r\nc\rd");
  EXPECT_EQ(TIBDBExtract::SourceText(""), "");
  EXPECT_EQ(TIBDBExtract::SourceText("begin\n  s = 'a\nb\r\nc';\nend"),
            "begin\n  s = 'a\nb\r\nc';\nend");
}

// ---------------------------------------------------------------------------
// A database with a field of every type.

const char* kSchema = R"(
create domain dm_money as numeric(18,2) default 0 not null check (value >= 0);
create domain dm_flag as char(1) default 'N' check (value in ('Y', 'N'));
create domain dm_note as varchar(10) default 'A /* x */' /* remark */;
create domain dm_zero as integer default 0 /* zero */;
create domain dm_text as blob sub_type 1 segment size 4096;
create domain dm_arr as integer [1:3];
create domain dm_1252 as varchar(20) character set win1252;
create domain dm_quote as varchar(20) default 'it''s';
create domain dm_comp as integer check (value > 0);
create table t_all (
  c_smallint smallint,
  c_integer integer not null,
  c_bigint bigint,
  c_float float,
  c_double double precision,
  c_num92 numeric(9,2),
  c_dec92 decimal(9,2),
  c_num184 numeric(18,4),
  c_num4 numeric(4),
  c_date date,
  c_time time,
  c_ts timestamp,
  c_char char(3),
  c_char1 char(1),
  c_varchar varchar(40),
  c_bool boolean,
  c_blob blob,
  c_blobtext blob sub_type 1 segment size 100,
  c_arr integer [3],
  c_arr2 numeric(15,2) [1:4, 0:2],
  c_1252 varchar(10) character set win1252 collate win_ptbr,
  c_comp computed by (c_integer * 2),
  c_def varchar(5) default 'N',
  c_def0 integer default 0 /* zero */,
  c_id integer generated by default as identity,
  c_money dm_money,
  c_money5 dm_money default 5,
  c_money0 dm_money default 0,
  c_flag dm_flag,
  c_note dm_note,
  c_zero dm_zero,
  c_text dm_text,
  c_arrd dm_arr,
  c_quote dm_quote,
  c_nn dm_comp not null
);
create table "lower case" ("mixed Col" integer);
create global temporary table gtt_p (a integer) on commit preserve rows;
create global temporary table gtt_d (a integer) on commit delete rows;
create table t_empty_view_source (a integer);
create view v_all as select c_integer from t_all;
comment on table t_all is 'All types';
comment on column t_all.c_integer is 'An integer';
comment on domain dm_money is 'Money';
commit;
)";

// Expected values for one column of T_ALL; the case array lists them in the column order of
// kSchema.
struct FieldCase {
  const char* field;
  // Compared with FieldTypeDef(), which omits the default, the check and the character set.
  const char* typeDef;  // FieldTypeDef
  const char* defValue;
  const char* check;
  bool nullable;
};

// Builds one database from kSchema for the whole suite. Every test shares rig and ok and starts by
// asserting ok, so a failed build stops each test before it reads the structure.
class AllTypesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The second argument is the SQL dialect, as the dialect-1 test below confirms through
    // SQLDialect().
    rig = new ExtractRig("UTF8", 3);
    // Run's result is kept rather than asserted here, so each test reports a failed build itself.
    ok = rig->Run(kSchema);
  }
  static void TearDownTestSuite() {
    // rig is owned by the suite and freed here; nothing may use it after TearDownTestSuite.
    delete rig;
    rig = nullptr;
  }
  // Gives null for a name that was not filed, as the view check below relies on.
  static TTblData* Table(const std::string& name) { return rig->objs().GetTable(name); }
  // Looks only in T_ALL, and gives null when T_ALL itself is missing.
  static TFldData* Field(const std::string& name) {
    TTblData* t = Table("T_ALL");
    return t ? t->FieldByName(name) : nullptr;
  }
  static ExtractRig* rig;
  static bool ok;
};

ExtractRig* AllTypesTest::rig = nullptr;
bool AllTypesTest::ok = false;

TEST_F(AllTypesTest, RunsWithoutErrors) {
  ASSERT_TRUE(ok);
  // The streamed errors[0] is evaluated only when the check fails, that is when errors is
  // non-empty.
  EXPECT_TRUE(rig->ev.errors.empty()) << rig->ev.errors[0];
  // Extraction must close the connection it used once it finishes.
  EXPECT_FALSE(rig->cn.Connected());
}

TEST_F(AllTypesTest, EveryFieldIsReadWithItsTypeDefaultCheckAndNullability) {
  ASSERT_TRUE(ok);
  // C_CHAR1 reads back as "CHAR" without a length, and C_1252 without its character set. C_COMP
  // shows its derived type. Domain-based fields show the domain name and only an explicitly
  // declared default, so C_MONEY0 keeps "0" although it equals the domain's. C_MONEY stays
  // nullable although its domain is NOT NULL. C_NN is not nullable through its own NOT NULL.
  const FieldCase cases[] = {
      {"C_SMALLINT", "SMALLINT", "", "", true},
      {"C_INTEGER", "INTEGER", "", "", false},
      {"C_BIGINT", "BIGINT", "", "", true},
      {"C_FLOAT", "FLOAT", "", "", true},
      {"C_DOUBLE", "DOUBLE PRECISION", "", "", true},
      {"C_NUM92", "NUMERIC(9,2)", "", "", true},
      {"C_DEC92", "DECIMAL(9,2)", "", "", true},
      {"C_NUM184", "NUMERIC(18,4)", "", "", true},
      {"C_NUM4", "NUMERIC(4)", "", "", true},
      {"C_DATE", "DATE", "", "", true},
      {"C_TIME", "TIME", "", "", true},
      {"C_TS", "TIMESTAMP", "", "", true},
      {"C_CHAR", "CHAR(3)", "", "", true},
      {"C_CHAR1", "CHAR", "", "", true},
      {"C_VARCHAR", "VARCHAR(40)", "", "", true},
      {"C_BOOL", "BOOLEAN", "", "", true},
      {"C_BLOB", "BLOB", "", "", true},
      {"C_BLOBTEXT", "BLOB SUB_TYPE 1 SEGMENT SIZE 100", "", "", true},
      {"C_ARR", "INTEGER [1:3]", "", "", true},
      {"C_ARR2", "NUMERIC(15,2) [1:4, 0:2]", "", "", true},
      {"C_1252", "VARCHAR(10)", "", "", true},
      {"C_COMP", "BIGINT COMPUTED BY (c_integer * 2)", "", "", true},
      {"C_DEF", "VARCHAR(5)", "'N'", "", true},
      {"C_DEF0", "INTEGER", "0", "", true},
      {"C_ID", "INTEGER", "", "", false},
      {"C_MONEY", "DM_MONEY", "", "", true},  // inherits the domain's default
      {"C_MONEY5", "DM_MONEY", "5", "", true},
      {"C_MONEY0", "DM_MONEY", "0", "", true},  // its own default, equal to the domain's
      {"C_FLAG", "DM_FLAG", "", "", true},
      {"C_NOTE", "DM_NOTE", "", "", true},
      {"C_ZERO", "DM_ZERO", "", "", true},
      {"C_TEXT", "DM_TEXT", "", "", true},
      {"C_ARRD", "DM_ARR", "", "", true},
      {"C_QUOTE", "DM_QUOTE", "", "", true},
      {"C_NN", "DM_COMP", "", "", false},
  };
  TTblData* t = Table("T_ALL");
  ASSERT_NE(t, nullptr);
  // Checking the count first keeps Flds[i] in range in the loop.
  ASSERT_EQ(t->Flds.Count(), static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const FieldCase& c = cases[i];
    TFldData* f = t->Flds[static_cast<int>(i)];
    // Asserted, because after one misplaced column every later position would fail too.
    ASSERT_EQ(f->ObjName(), c.field) << "position " << i;
    EXPECT_EQ(f->Position, static_cast<int>(i)) << c.field;
    EXPECT_EQ(f->DBPosition, static_cast<int>(i)) << c.field;
    EXPECT_EQ(f->FieldTypeDef(), c.typeDef) << c.field;
    EXPECT_EQ(f->FDefValue, c.defValue) << c.field;
    EXPECT_EQ(f->CheckDef, c.check) << c.field;
    EXPECT_EQ(f->Nullable, c.nullable) << c.field;
    EXPECT_EQ(f->OwnName, "T_ALL");
    EXPECT_EQ(f->OwnObj, t);
  }
}

// Byte lengths follow the character set. VARCHAR(40) in the UTF8 database is 160 bytes (40 × 4),
// while the WIN1252 column is 10 bytes for 10 characters. Numerics report their storage width (4,
// 8 or 2) with no character length.
TEST_F(AllTypesTest, NumericStorageTypesAndLengths) {
  ASSERT_TRUE(ok);
  struct {
    const char* field;
    TDBFieldType type, storage;
    int precision, scale, fieldLength, charLength;
  } cases[] = {
      {"C_NUM92", iftNumeric, iftInteger, 9, 2, 4, 0},
      {"C_DEC92", iftDecimal, iftInteger, 9, 2, 4, 0},
      {"C_NUM184", iftNumeric, iftBigInt, 18, 4, 8, 0},
      {"C_NUM4", iftNumeric, iftSmallInt, 4, 0, 2, 0},
      {"C_VARCHAR", iftVarchar, iftUnknown, 0, 0, 160, 40},
      {"C_CHAR", iftChar, iftUnknown, 0, 0, 12, 3},
      {"C_1252", iftVarchar, iftUnknown, 0, 0, 10, 10},
  };
  for (const auto& c : cases) {
    TFldData* f = Field(c.field);
    ASSERT_NE(f, nullptr) << c.field;
    EXPECT_EQ(f->FieldType, c.type) << c.field;
    EXPECT_EQ(f->NumericFieldType, c.storage) << c.field;
    EXPECT_EQ(f->Precision, c.precision) << c.field;
    EXPECT_EQ(f->Scale, c.scale) << c.field;
    EXPECT_EQ(f->FieldLength, c.fieldLength) << c.field;
    EXPECT_EQ(f->CharLength, c.charLength) << c.field;
  }
}

TEST_F(AllTypesTest, DomainBasedFieldsArraysIdentityAndCharacterSets) {
  ASSERT_TRUE(ok);
  TFldData* money = Field("C_MONEY");
  ASSERT_NE(money, nullptr);
  // A column typed by a user domain is filed as iftDomain, with the domain name also as its
  // SysName.
  EXPECT_EQ(money->FieldType, iftDomain);
  EXPECT_EQ(money->DomainName, "DM_MONEY");
  EXPECT_EQ(money->SysName, "DM_MONEY");
  EXPECT_EQ(money->TypeDef(), "DM_MONEY");
  // An explicit default is appended to the domain name in TypeDef().
  EXPECT_EQ(Field("C_MONEY5")->TypeDef(), "DM_MONEY DEFAULT 5");

  // One lower and upper bound pair per dimension, in declaration order.
  EXPECT_EQ(Field("C_ARR2")->ArrayBounds, (TDbArrayBounds{{1, 4}, {0, 2}}));
  EXPECT_TRUE(Field("C_INTEGER")->ArrayBounds.empty());
  EXPECT_TRUE(Field("C_ID")->Identity);
  EXPECT_FALSE(Field("C_INTEGER")->Identity);
  EXPECT_TRUE(Field("C_COMP")->Computed());
  // A column declared with a plain type gets a system-generated domain name beginning with RDB$.
  EXPECT_TRUE(Field("C_INTEGER")->SysName.starts_with("RDB$"));

  // Only a character set other than the database's default is kept.
  EXPECT_EQ(Field("C_1252")->CharSet, "WIN1252");
  // VARCHAR in the UTF8 database uses the default character set, so nothing is kept.
  EXPECT_EQ(Field("C_VARCHAR")->CharSet, "");
  EXPECT_EQ(Field("C_INTEGER")->Description(), "An integer");
  EXPECT_EQ(Table("T_ALL")->Description(), "All types");
}

// Exactly the nine created domains must be filed. Checks keep their parentheses. DM_NOTE's default
// keeps the comment inside its quotes and loses the one after them. DM_FLAG's CHAR(1) reads back
// as "CHAR".
TEST_F(AllTypesTest, DomainsWithTheirTypeDefaultCheckAndArray) {
  ASSERT_TRUE(ok);
  struct {
    const char* name;
    const char* typeDef;
    const char* def;
    const char* check;
    bool nullable;
  } cases[] = {
      {"DM_MONEY", "NUMERIC(18,2)", "0", "(value >= 0)", false},
      {"DM_FLAG", "CHAR", "'N'", "(value in ('Y', 'N'))", true},
      {"DM_NOTE", "VARCHAR(10)", "'A /* x */'", "", true},
      {"DM_ZERO", "INTEGER", "0", "", true},
      {"DM_TEXT", "BLOB SUB_TYPE 1 SEGMENT SIZE 4096", "", "", true},
      {"DM_ARR", "INTEGER [1:3]", "", "", true},
      {"DM_1252", "VARCHAR(20)", "", "", true},
      {"DM_QUOTE", "VARCHAR(20)", "'it''s'", "", true},
      {"DM_COMP", "INTEGER", "", "(value > 0)", true},
  };
  EXPECT_EQ(rig->objs().Dmn.Count(), static_cast<int>(std::size(cases)));
  for (const auto& c : cases) {
    TDmnData* d = rig->objs().GetDomain(c.name);
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_TRUE(d->ObjCreated());
    EXPECT_EQ(d->Data()->SysName, c.name);
    EXPECT_EQ(d->Data()->FieldTypeDef(), c.typeDef) << c.name;
    EXPECT_EQ(d->Data()->FDefValue, c.def) << c.name;
    EXPECT_EQ(d->Data()->CheckDef, c.check) << c.name;
    EXPECT_EQ(d->Data()->Nullable, c.nullable) << c.name;
  }
  EXPECT_EQ(rig->objs().GetDomain("DM_MONEY")->Description(), "Money");
  EXPECT_EQ(rig->objs().GetDomain("DM_1252")->Data()->CharSet, "WIN1252");
  // Sub-type 1 is named TEXT.
  EXPECT_EQ(rig->objs().GetDomain("DM_TEXT")->Data()->BlobSubTypeIdent, "TEXT");
}

// Five tables: T_ALL, "lower case", the two temporary ones and T_EMPTY_VIEW_SOURCE. V_ALL is a
// view and is not filed as a table.
TEST_F(AllTypesTest, TablesButNoViewsGlobalTemporaryKindsAndQuotedNames) {
  ASSERT_TRUE(ok);
  EXPECT_EQ(Table("V_ALL"), nullptr);
  EXPECT_EQ(rig->objs().Tbl.Count(), 5);
  EXPECT_FALSE(Table("T_ALL")->GlobalTemporary);
  EXPECT_TRUE(Table("GTT_P")->GlobalTemporary);
  EXPECT_EQ(Table("GTT_P")->TblOnCommit, tocPreserve);
  EXPECT_TRUE(Table("GTT_D")->GlobalTemporary);
  EXPECT_EQ(Table("GTT_D")->TblOnCommit, tocDelete);
  // A quoted name keeps its case and blank, both for the table and for its column.
  TTblData* lower = Table("lower case");
  ASSERT_NE(lower, nullptr);
  ASSERT_EQ(lower->Flds.Count(), 1);
  EXPECT_EQ(lower->Flds[0]->ObjName(), "mixed Col");
}

TEST_F(AllTypesTest, EachObjectIsLoggedAndTablesReportDetailedProgress) {
  ASSERT_TRUE(ok);
  // Counts exact matches, so each object must be logged once with the "---" prefix.
  auto logged = [](const std::string& line) {
    return std::count(rig->ev.logs.begin(), rig->ev.logs.end(), line);
  };
  EXPECT_EQ(logged("---DM_MONEY"), 1);
  EXPECT_EQ(logged("---T_ALL"), 1);
  EXPECT_EQ(logged("---lower case"), 1);
  // The table step's own events (the generator and key steps report theirs too).
  const auto& all = rig->ev.details;
  auto start =
      std::find_if(all.begin(), all.end(), [](const auto& x) { return x.text == "Tables"; });
  ASSERT_NE(start, all.end());
  const std::vector<ExtractEvents::Detail> d(
      start, start + std::min<std::ptrdiff_t>(6, all.end() - start));
  ASSERT_EQ(d.size(), 6u);
  EXPECT_EQ(d[0].text, "Tables");
  EXPECT_EQ(d[0].value, 0);
  // Progress runs from 0 up to 5 out of 5, one step per table filed.
  EXPECT_EQ(d[0].max, 5);
  EXPECT_EQ(d.back().value, 5);
  EXPECT_EQ(d.back().max, 5);
}

// ---------------------------------------------------------------------------
// Dialects and default character sets.

TEST(ExtractDialect1, DateIsTheOldDateAndScaledDoublesAreNumeric) {
  // Dialect 1, so DATE and scaled numerics are stored differently from dialect 3.
  ExtractRig rig("UTF8", 1);
  ASSERT_TRUE(
      rig.Run("create table t1 (d date, n numeric(15,2), n9 numeric(9,2), v varchar(5));\n"
              "commit;\n"))
      << (rig.ev.errors.empty() ? "" : rig.ev.errors[0]);
  TTblData* t = rig.objs().GetTable("T1");
  ASSERT_NE(t, nullptr);
  // The raw type code is checked as stored, while the definition text still reads "DATE".
  EXPECT_EQ(t->FieldByName("D")->FldType, 35);
  EXPECT_EQ(t->FieldByName("D")->FieldTypeDef(), "DATE");
  TFldData* n = t->FieldByName("N");
  EXPECT_EQ(n->FldType, 27);
  EXPECT_EQ(n->FieldType, iftNumeric);
  // NUMERIC(15,2) in dialect 1 is stored as a double. It still keeps precision 15 and scale 2 and
  // the numeric declared type.
  EXPECT_EQ(n->NumericFieldType, iftDoublePrecision);
  EXPECT_EQ(n->Precision, 15);
  EXPECT_EQ(n->Scale, 2);
  EXPECT_EQ(t->FieldByName("N9")->FieldTypeDef(), "NUMERIC(9,2)");
  EXPECT_EQ(rig.objs().IBServerOptions().SQLDialect(), 1);
}

// A column's character set is read with or without a collation of its own (a
// column without COLLATE has no RDB$COLLATION_ID of its own: its type's
// collation counts), and kept where it is not the database's default.
struct CharsetCase {
  // Database character set; empty means none was given when creating it.
  const char* dbCharset;
  const char* plain;  // CharSet of a column without a character set
  const char* w1252;  // CharSet of a WIN1252 column
  const char* utf8;   // CharSet of a UTF8 column
};

class CharsetTest : public ::testing::TestWithParam<CharsetCase> {};

// P has no character set, W and U have their own collations, and N has a character set but no
// COLLATE of its own.
TEST_P(CharsetTest, KeepsOnlyCharacterSetsOtherThanTheDefault) {
  const CharsetCase& c = GetParam();
  ExtractRig rig(c.dbCharset, 3);
  ASSERT_TRUE(
      rig.Run("create table t (p varchar(10), w varchar(10) character set win1252 collate "
              "win_ptbr, u varchar(10) character set utf8 collate unicode_ci, n varchar(10) "
              "character set win1252);\ncommit;\n"))
      << (rig.ev.errors.empty() ? "" : rig.ev.errors[0]);
  TTblData* t = rig.objs().GetTable("T");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->FieldByName("P")->CharSet, c.plain);
  EXPECT_EQ(t->FieldByName("W")->CharSet, c.w1252);
  EXPECT_EQ(t->FieldByName("U")->CharSet, c.utf8);
  EXPECT_EQ(t->FieldByName("W")->Collation, "WIN_PTBR");
  EXPECT_EQ(t->FieldByName("U")->Collation, "UNICODE_CI");
  EXPECT_EQ(t->FieldByName("N")->CharSet, c.w1252);
  // No collation is recorded for a column that declares none.
  EXPECT_EQ(t->FieldByName("N")->Collation, "");
  // The character length does not depend on the database character set.
  EXPECT_EQ(t->FieldByName("P")->CharLength, 10);
}

// With no database character set, UTF8 is kept because it is not the default. With WIN1252 as the
// default, the WIN1252 columns give "" instead.
INSTANTIATE_TEST_SUITE_P(Cases, CharsetTest,
                         ::testing::Values(CharsetCase{"UTF8", "", "WIN1252", ""},
                                           CharsetCase{"", "", "WIN1252", "UTF8"},
                                           CharsetCase{"WIN1252", "", "", "UTF8"}));

// ---------------------------------------------------------------------------
// Failures and filters.

TEST(ExtractTables, AFieldWhoseDomainIsNotExtractedIsReportedAndStillDomainBased) {
  ExtractRig rig;
  TStringList excl;
  // The exclusion pattern keeps every DM_ domain from being filed, so the field's domain lookup
  // fails.
  excl.Add("DM_*");
  rig.ext.SetExcludeObjsNames(excl);
  ASSERT_TRUE(
      rig.Run("create domain dm_x as integer default 7;\n"
              "create table t (a dm_x, b integer);\ncommit;\n"));
  ASSERT_EQ(rig.ev.errors.size(), 1u);
  // Exactly one error, naming the domain, the table and the column. MsgManager's count must agree
  // with the events.
  EXPECT_EQ(rig.ev.errors[0], "Domain: DM_X not found for: T(A).");
  EXPECT_EQ(rig.ext.MsgManager()->ErrCount(), 1);
  TFldData* a = rig.objs().GetTableField("T", "A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->FieldType, iftDomain);
  EXPECT_EQ(a->DomainName, "DM_X");
  // Without its domain the inherited default stays on the field.
  EXPECT_EQ(a->FDefValue, "7");
}

TEST(ExtractTables, ExcludedTablesAreNotFiled) {
  ExtractRig rig;
  TStringList excl;
  // The same pattern exclusion applies to tables: TMP_A is skipped while B is filed.
  excl.Add("TMP_*");
  rig.ext.SetExcludeObjsNames(excl);
  ASSERT_TRUE(rig.Run("create table tmp_a (a integer);\ncreate table b (a integer);\ncommit;\n"));
  EXPECT_EQ(rig.objs().GetTable("TMP_A"), nullptr);
  EXPECT_NE(rig.objs().GetTable("B"), nullptr);
}

TEST(ExtractTables, AQueryFailingMidwayIsReportedAndNothingStaysConnected) {
  ExtractRig rig;
  // The database goes away while the tables are read: the next query fails.
  rig.ext.SetOnLogNextLine([&rig](TObject*, const std::string& t) {
    // The callback closes the connection as soon as the table step logs its start line, so the
    // step's first query fails.
    if (t == "Extracting tables...") rig.cnn.Close();
  });
  ASSERT_TRUE(
      rig.db.RunScript("create domain dm_x as integer;\ncreate table t (a dm_x);\ncommit;\n"));
  EXPECT_FALSE(rig.ext.ExtractDatabase());
  ASSERT_EQ(rig.ev.errors.size(), 1u);
  EXPECT_FALSE(rig.ev.errors[0].empty());
  EXPECT_FALSE(rig.cn.Connected());
  // What was filed before the failure stays; the remaining steps were skipped.
  EXPECT_NE(rig.objs().GetDomain("DM_X"), nullptr);
  EXPECT_EQ(rig.objs().Tbl.Count(), 0);
  // The last step reported is "Tables", so no step after it started.
  EXPECT_EQ(rig.ev.stepTexts.back(), "Tables");
}

TEST(ExtractTables, AnIBETableIsLeftOutWhileIgnoreIBEObjectsIsOn) {
  ExtractRig rig;
  // With the rig's settings a table named IBE$LOG is not filed, while an ordinary table next to it
  // is.
  ASSERT_TRUE(rig.Run("create table ibe$log (a integer);\ncreate table t (a integer);\ncommit;\n"));
  EXPECT_EQ(rig.objs().GetTable("IBE$LOG"), nullptr);
  EXPECT_NE(rig.objs().GetTable("T"), nullptr);
}

}  // namespace

namespace {

// Every domain and table of two structures has the same texts.
void ExpectSameTexts(const TObjs& expected, const TObjs& actual) {
  // Compares by index, so both extractions must also list domains, tables and fields in the same
  // order. An ASSERT on the counts leaves only this helper, and the test then continues.
  ASSERT_EQ(actual.Dmn.Count(), expected.Dmn.Count());
  for (int i = 0; i < expected.Dmn.Count(); ++i)
    EXPECT_EQ(actual.Dmn[i]->Def(), expected.Dmn[i]->Def());
  ASSERT_EQ(actual.Tbl.Count(), expected.Tbl.Count());
  for (int i = 0; i < expected.Tbl.Count(); ++i) {
    EXPECT_EQ(actual.Tbl[i]->Def(), expected.Tbl[i]->Def());
    ASSERT_EQ(actual.Tbl[i]->Flds.Count(), expected.Tbl[i]->Flds.Count());
    for (int j = 0; j < expected.Tbl[i]->Flds.Count(); ++j) {
      const TFldData* a = expected.Tbl[i]->Flds[j];
      const TFldData* b = actual.Tbl[i]->Flds[j];
      // Per field, the type text, array bounds, identity flag and description must match.
      EXPECT_EQ(b->TypeDef(), a->TypeDef()) << a->ObjName();
      EXPECT_EQ(b->ArrayBounds, a->ArrayBounds) << a->ObjName();
      EXPECT_EQ(b->Identity, a->Identity) << a->ObjName();
      EXPECT_EQ(b->Description(), a->Description()) << a->ObjName();
    }
  }
}

// The reference database is read through the other adapter: the same texts.
TEST_F(AllTypesTest, TheMasterAdapterReadsTheSameObjectsAndTexts) {
  ASSERT_TRUE(ok);
  // Reads the suite's database file again through TDBCConnectionIBO, with its own structure,
  // extractor and events, as SYSDBA in UTF8 and dialect 3.
  TFbDatabase cnnS;
  cnnS.SetDBName(rig->db.path());
  cnnS.DBParams().SetText("USER NAME=SYSDBA\nCHARACTER SET=UTF8");
  cnnS.SetSQLDialect(3);
  TDBCConnectionIBO cn;
  cn.SetDatabase(&cnnS);
  TDBStructure s;
  TIBDBExtract ext;
  ExtractEvents ev;
  ev.Wire(ext);
  ext.SetDBCConnection(&cn);
  ext.SetDBStructure(&s);
  ASSERT_TRUE(ext.ExtractDatabase()) << (ev.errors.empty() ? "" : ev.errors[0]);
  EXPECT_FALSE(cn.Connected());
  // The embedded result from SetUpTestSuite is the reference.
  ExpectSameTexts(rig->objs(), *s.Metadata());
}

// ---------------------------------------------------------------------------
// Over the network: the same objects and texts as embedded.

TEST_F(AllTypesTest, OverTheNetworkTheSameObjectsAndTextsAreRead) {
  ASSERT_TRUE(ok);
  // Fails with a hint when no private server can be started.
  auto srv = fbtest::PrivateServer();
  ASSERT_TRUE(srv) << fbtest::NoServerHint();
  fbtest::ServerDatabase rdb(*srv, "UTF8");
  // A separate database is built on the server from the same kSchema, so the comparison also
  // covers building the schema twice.
  ASSERT_TRUE(rdb.RunScript(kSchema));
  TFbDatabase cnn;
  rdb.Configure(cnn);
  // Read through TDBCConnectionFIB over the network, then compared with the embedded result.
  TDBCConnectionFIB cn;
  cn.SetDatabase(&cnn);
  TDBStructure s;
  TIBDBExtract ext;
  ExtractEvents ev;
  ev.Wire(ext);
  ext.SetDBCConnection(&cn);
  ext.SetDBStructure(&s);
  ASSERT_TRUE(ext.ExtractDatabase()) << (ev.errors.empty() ? "" : ev.errors[0]);
  EXPECT_FALSE(cn.Connected());

  ExpectSameTexts(rig->objs(), *s.Metadata());
}

}  // namespace
