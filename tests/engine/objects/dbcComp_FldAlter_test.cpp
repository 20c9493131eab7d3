// Alteration of a changed column: the statements and comments for a 2.5 server
// (system tables written where the server allows it) and for a Firebird 3
// target (only DDL that server accepts; what needs the column rebuilt is
// refused with a comment and a warning when the stored values cannot be read,
// as here without a target database; tests/cases show the rebuilds).
#include "engine/objects/dbcComp_FldAlter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/compare/dbcDBComparer.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_FldRebuild.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/script/dbcSQL_Exec.h"

namespace {

// A column type as the cases write it.
struct TCol {
  // The defaults describe a nullable INTEGER with no length, domain, default or array bounds. Each
  // builder below changes only the fields it names.
  TDBFieldType Type = iftInteger;
  std::int32_t Len = 0;  // characters
  std::int32_t Prec = 0;
  std::int32_t Scale = 0;
  std::string Domain;  // a domain-based column
  bool Nullable = true;
  std::string Default;
  std::int32_t SubType = 0;
  std::int32_t SegSize = 0;
  // No builder fills this in. The last CompareFieldTypes check sets ArrayBounds directly on the
  // model field instead.
  TDbArrayBounds Bounds;
};

// Ty starts from the defaults, so every builder result is nullable with no default until NotNull
// or Def is applied.
TCol Ty(TDBFieldType t, int len = 0) {
  TCol c;
  c.Type = t;
  c.Len = len;
  return c;
}
TCol Int() {
  return Ty(iftInteger);
}
TCol Small() {
  return Ty(iftSmallInt);
}
TCol Big() {
  return Ty(iftBigInt);
}
TCol Vc(int n) {
  return Ty(iftVarchar, n);
}
TCol Num(int p, int s) {
  TCol c = Ty(iftNumeric);
  c.Prec = p;
  c.Scale = s;
  return c;
}
TCol Dom(const std::string& d) {
  TCol c = Ty(iftDomain);
  c.Domain = d;
  return c;
}
TCol Blob(int sub, int seg) {
  TCol c = Ty(iftBlob);
  c.SubType = sub;
  c.SegSize = seg;
  return c;
}
// NotNull and Def take the column by value and return a changed copy, so they nest, as in
// Def(NotNull(Int()), "5").
TCol NotNull(TCol c) {
  c.Nullable = false;
  return c;
}
TCol Def(TCol c, const std::string& d) {
  c.Default = d;
  return c;
}

// Copies a case column into a model field record, deriving the byte length and the numeric storage
// type from the case values.
void Fill(TFldData& f, const TCol& c) {
  f.FieldType = c.Type;
  f.CharLength = c.Len;
  // Vc(20) gives FieldLength 80 and CharLength 20. VarcharNarrowed expects exactly these as
  // RDB$FIELD_LENGTH=80, RDB$CHARACTER_LENGTH=20.
  f.FieldLength = c.Len * 4;  // UTF8
  f.Precision = c.Prec;
  f.Scale = c.Scale;
  f.DomainName = c.Domain;
  f.Nullable = c.Nullable;
  f.FDefValue = c.Default;
  f.BlobSubType = c.SubType;
  f.BlobSegSize = c.SegSize;
  f.ArrayBounds = c.Bounds;
  // The storage type follows the precision: up to 4 digits is SMALLINT, 5 to 9 is INTEGER, above
  // that BIGINT. So Num(15,2) is stored as BIGINT and Num(4,2) as SMALLINT.
  if (c.Type == iftNumeric)
    f.NumericFieldType = c.Prec <= 4 ? iftSmallInt : (c.Prec <= 9 ? iftInteger : iftBigInt);
  // Runs after the length set above, so a blob's FieldLength is 8 whatever Len was.
  if (c.Type == iftBlob) f.FieldLength = 8;
}

class FldAlter : public ::testing::Test {
 protected:
  // Both structures are InterBase type with dialect 3. The comparer itself targets a 2.5 server
  // with data type conversion allowed, and every For25 expectation relies on these settings.
  FldAlter() {
    for (TDBStructure* s : {&master, &target}) {
      s->SetDatabaseType(dbInterBase);
      s->Objs()->IBServerOptions().SetSQLDialect(3);
    }
    cmp.SetDBStructureMaster(&master);
    cmp.SetDBStructureTarget(&target);
    cmp.SetDatabaseType(dbInterBase);
    cmp.SetSQLExec(&exec);
    exec.SetDatabaseType(dbInterBase);
    cmp.IBServerOptions().SetSQLDialect(3);
    cmp.IBServerOptions().SetSQLServerVersion(st_Firebird_25);
    cmp.IBServerOptions().IBCompareOptions().SetAllowDataTypeConversion(true);
    // Each structure gets its own D_INT (INTEGER) and D_VC (VARCHAR(30)), so domain-based columns
    // resolve on both sides. D_MISSING, used in CompareFieldTypes, is defined in neither.
    for (const char* d : {"D_INT", "D_VC"}) {
      for (TDBStructure* s : {&master, &target}) {
        auto dm = std::make_unique<TDmnData>(s->Objs());
        dm->SetObjName(d);
        Fill(*dm->Data(), std::string(d) == "D_INT" ? Int() : Vc(30));
        s->Objs()->AddObj(std::move(dm));
      }
    }
  }

  // Target on a Firebird 3 server: its on-disk structure is 12.
  void TargetOnFirebird3() {
    // Only the target's on-disk structure changes. The comparer's own version stays 2.5, and that
    // difference alone separates ForFb3 from For25.
    target.Objs()->IBServerOptions().IBDatabaseOptions().ODSMajorVersion = 12;
  }

  // Adds a new table R holding one column N to the given structure. It returns the column as
  // stored in the table, so callers can link it and pass it on.
  TFldData* Column(TDBStructure& s, const TCol& c) {
    auto t = std::make_unique<TTblData>(s.Objs());
    t->SetObjName("R");
    auto f = std::make_unique<TFldData>(s.Objs());
    f->SetObjName("N");
    Fill(*f, c);
    TFldData* fld = t->AddField(std::move(f));
    s.Objs()->AddObj(std::move(t));
    return fld;
  }

  // The statements and comments that AlterField adds, as texts.
  std::vector<std::string> Alter(const TCol& m, const TCol& t) {
    TFldData* mf = Column(master, m);
    TFldData* tf = Column(target, t);
    // Links the master and target columns to each other as a matched pair before AlterField sees
    // them.
    mf->SetRefObj(tf);
    tf->SetRefObj(mf);
    // Counting from the statement count taken before the call keeps only what this one AlterField
    // call added.
    const int before = exec.StatementsCount();
    bool added = false;
    // The table passed is the master's R. The out-flag added is not checked by these tests.
    AlterField(cmp, master.Objs()->GetTable("R"), mf, added, tf);
    std::vector<std::string> r;
    for (int i = before; i < exec.StatementsCount(); ++i) {
      TStatement* st = exec.GetStatement(i);
      // Comments get the prefix C: and all other statements S:, so an expectation shows whether a
      // change was only commented or would run.
      r.push_back((st->Typ == stComment ? "C: " : "S: ") + st->TrimmedText());
    }
    return r;
  }

  // Returns the texts of the comparer's warning script, which AlterField fills beside the
  // statements.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> r;
    for (const auto& w : cmp.WrnScript()) r.push_back(w.Text);
    return r;
  }

  // cmp is declared last, so it is built after, and destroyed before, the structures and exec it
  // holds pointers to.
  TDBStructure master, target;
  TSQLExec exec;
  TDBComparer cmp;
};

// Master is the wanted column and Target the current one. The comments read current -> wanted:
// VarcharNarrowed, with master Vc(20) and target Vc(50), prints VARCHAR(50) -> VARCHAR(20).
struct TAlterCase {
  const char* Name;
  TCol Master, Target;
  std::vector<std::string> For25;   // comparer version 2.5, target on a 2.5 server
  std::vector<std::string> ForFb3;  // the same comparer, target on a Firebird 3 server
};

// This is the WHERE tail of the UPDATE RDB$FIELDS statements. It finds the field-source row behind
// column N of table R through RDB$RELATION_FIELDS.
const std::string kWhereA =
    "\r\n  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n"
    "  WHERE RDB$FIELD_NAME='N' AND RDB$RELATION_NAME='R')";
const std::string kWhereB =
    "\r\n  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n"
    "  WHERE RDB$FIELD_NAME='N' AND RDB$RELATION_NAME='R')";

// On the 2.5 path, narrowing integers and varchars, null flags, domain swaps and blob subtypes
// write system tables. On the Firebird 3 path, null-flag and domain changes become ALTER TABLE,
// and narrowing and blob changes become a single Not changed comment with no statement.
std::vector<TAlterCase> Cases() {
  return {
      {"VarcharWidened",
       Vc(50),
       Vc(20),
       {"S: ALTER TABLE R ALTER COLUMN N TYPE VARCHAR(50)"},
       {"S: ALTER TABLE R ALTER COLUMN N TYPE VARCHAR(50)"}},
      {"VarcharNarrowed",
       Vc(20),
       Vc(50),
       {"C: /* Alter Field: R.N: (VARCHAR(50) -> VARCHAR(20)) */",
        "S: UPDATE RDB$FIELDS SET\r\n RDB$FIELD_LENGTH=80, RDB$CHARACTER_LENGTH=20,\r\n "
        "RDB$FIELD_TYPE=37" +
            kWhereA},
       {"C: /* Not changed: R.N stays VARCHAR(50) instead of VARCHAR(20): its stored values could "
        "not be "
        "checked against VARCHAR(20) (no connection to the target database) */"}},
      {"IntegerToBigint",
       Big(),
       Int(),
       {"S: ALTER TABLE R ALTER COLUMN N TYPE BIGINT"},
       {"S: ALTER TABLE R ALTER COLUMN N TYPE BIGINT"}},
      {"SmallintToInteger",
       Int(),
       Small(),
       {"S: ALTER TABLE R ALTER COLUMN N TYPE INTEGER"},
       {"S: ALTER TABLE R ALTER COLUMN N TYPE INTEGER"}},
      {"BigintToInteger",
       Int(),
       Big(),
       {"C: /* Alter Field: R.N: (BIGINT -> INTEGER) */",
        "S: UPDATE RDB$FIELDS SET\r\n RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=8" + kWhereB},
       {"C: /* Not changed: R.N stays BIGINT instead of INTEGER: its stored values could not be "
        "checked against INTEGER (no connection to the target database) */"}},
      {"IntegerToSmallint",
       Small(),
       Int(),
       {"C: /* Alter Field: R.N: (INTEGER -> SMALLINT) */",
        "S: UPDATE RDB$FIELDS SET\r\n RDB$FIELD_LENGTH=2, RDB$FIELD_TYPE=7" + kWhereA},
       {"C: /* Not changed: R.N stays INTEGER instead of SMALLINT: its stored values could not be "
        "checked against SMALLINT (no connection to the target database) */"}},
      {"NumericPrecisionAndScale",
       Num(18, 4),
       Num(15, 2),
       {"S: ALTER TABLE R ALTER COLUMN N TYPE NUMERIC(18,4)"},
       {"S: ALTER TABLE R ALTER COLUMN N TYPE NUMERIC(18,4)"}},
      {"NumericLosesDigits",
       Num(15, 2),
       Num(18, 4),
       {"S: ALTER TABLE R ALTER COLUMN N TYPE NUMERIC(15,2)"},
       {"C: /* Not changed: R.N stays NUMERIC(18,4) instead of NUMERIC(15,2): its stored values "
        "could not be "
        "checked against NUMERIC(15,2) (no connection to the target database) */"}},
      {"NullableToNotNull",
       NotNull(Int()),
       Int(),
       {"C: /* Alter Field (Null / Not Null)... */",
        "S: UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = 1 WHERE RDB$FIELD_NAME='N' AND "
        "RDB$RELATION_NAME='R'"},
       {"C: /* Alter Field (Null / Not Null)... */",
        "S: ALTER TABLE R ALTER COLUMN N SET NOT NULL"}},
      {"NotNullToNullable",
       Int(),
       NotNull(Int()),
       {"C: /* Alter Field (Null / Not Null)... */",
        "S: UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = NULL WHERE RDB$FIELD_NAME='N' AND "
        "RDB$RELATION_NAME='R'"},
       {"C: /* Alter Field (Null / Not Null)... */",
        "S: ALTER TABLE R ALTER COLUMN N DROP NOT NULL"}},
      {"DefaultChanged",
       Def(Int(), "5"),
       Def(Int(), "4"),
       {"S: ALTER TABLE R ALTER COLUMN N SET DEFAULT 5"},
       {"S: ALTER TABLE R ALTER COLUMN N SET DEFAULT 5"}},
      {"DefaultDropped",
       Int(),
       Def(Int(), "4"),
       {"S: ALTER TABLE R ALTER COLUMN N DROP DEFAULT"},
       {"S: ALTER TABLE R ALTER COLUMN N DROP DEFAULT"}},
      {"PlainToDomain",
       Dom("D_INT"),
       Int(),
       {"S: ALTER TABLE R ALTER COLUMN N TYPE D_INT"},
       {"S: ALTER TABLE R ALTER COLUMN N TYPE D_INT"}},
      {"DomainToPlain",
       Int(),
       Dom("D_INT"),
       {"S: ALTER TABLE R ALTER COLUMN N TYPE INTEGER"},
       {"S: ALTER TABLE R ALTER COLUMN N TYPE INTEGER"}},
      {"DomainSwap",
       Dom("D_VC"),
       Dom("D_INT"),
       {"S: UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_SOURCE='D_VC' WHERE RDB$FIELD_NAME='N' AND "
        "RDB$RELATION_NAME='R'"},
       {"S: ALTER TABLE R ALTER COLUMN N TYPE D_VC"}},
      {"BlobToVarchar",
       Vc(20),
       Blob(1, 80),
       {"C: /* BLOB-datatype conversion not supported:\r\nALTER TABLE R ALTER COLUMN N TYPE "
        "VARCHAR(20) */"},
       {"C: /* Not changed: R.N stays BLOB SUB_TYPE 1 instead of VARCHAR(20): its stored values "
        "could not be "
        "checked against VARCHAR(20) (no connection to the target database) */"}},
      {"BlobSubType",
       Blob(1, 80),
       Blob(0, 80),
       {"C: /* BLOB-datatype conversion not supported:\r\nALTER TABLE R ALTER COLUMN N TYPE BLOB "
        "SUB_TYPE 1 */",
        "S: UPDATE RDB$FIELDS SET RDB$FIELD_SUB_TYPE = 1" + kWhereA},
       {"C: /* Not changed: R.N stays BLOB instead of BLOB SUB_TYPE 1: its stored values could not "
        "be "
        "checked against BLOB SUB_TYPE 1 (no connection to the target database) */"}},
  };
}

class FldAlterCases : public FldAlter, public ::testing::WithParamInterface<TAlterCase> {};

// Uses the fixture's 2.5 settings unchanged.
TEST_P(FldAlterCases, ForA25Server) {
  EXPECT_EQ(Alter(GetParam().Master, GetParam().Target), GetParam().For25);
}

TEST_P(FldAlterCases, ForAFirebird3Target) {
  TargetOnFirebird3();
  const auto got = Alter(GetParam().Master, GetParam().Target);
  EXPECT_EQ(got, GetParam().ForFb3);
  // Beyond the exact list, no text may name a system table. The check also covers comments.
  for (const std::string& s : got) {
    EXPECT_EQ(s.find("RDB$"), std::string::npos) << "system table written: " << s;
  }
}

// Names each instance after its case, so a failure reads like
// Columns/FldAlterCases.ForA25Server/VarcharNarrowed.
INSTANTIATE_TEST_SUITE_P(Columns, FldAlterCases, ::testing::ValuesIn(Cases()),
                         [](const auto& i) { return std::string(i.param.Name); });

// Here the comparer's version is Firebird 3 while the target ODS stays as built, and the null-flag
// change still comes out as DDL. So either the comparer version or the target ODS selects the
// Firebird 3 path.
TEST_F(FldAlter, ServerVersionOptionOfFirebird3AlsoWritesOnlyDdl) {
  cmp.IBServerOptions().SetSQLServerVersion(st_Firebird_30);
  EXPECT_FALSE(SystemTableUpdateAllowed(cmp));
  EXPECT_EQ(Alter(NotNull(Int()), Int()),
            (std::vector<std::string>{"C: /* Alter Field (Null / Not Null)... */",
                                      "S: ALTER TABLE R ALTER COLUMN N SET NOT NULL"}));
}

// InterBase 7.5 sits between Firebird 3.0 and 4.0 among the server versions;
// it takes what a 2.5 server takes, not what only Firebird 3 or later does.
TEST_F(FldAlter, OnlyFirebird3AndLaterGetFirebird3Statements) {
  // For every listed version, SystemTableUpdateAllowed must be the exact negation of
  // WritesForFirebird3.
  const struct {
    TIBSQLServerVersionType version;
    bool fb3;
  } rows[] = {{st_Firebird_25, false},
              {st_Firebird_30, true},
              {st_InterBase_75, false},
              {st_Firebird_40, true},
              {st_Firebird_50, true}};
  for (const auto& r : rows) {
    // Adds the enum's numeric value to any failure, since the rows have no names of their own.
    SCOPED_TRACE(static_cast<int>(r.version));
    cmp.IBServerOptions().SetSQLServerVersion(r.version);
    EXPECT_EQ(WritesForFirebird3(cmp), r.fb3);
    EXPECT_EQ(SystemTableUpdateAllowed(cmp), !r.fb3);
  }
}

// The warning names the change as current -> wanted with R(N). It carries the Not changed comment
// statement itself, not a runnable one.
TEST_F(FldAlter, RefusedChangeIsWarnedWithItsComment) {
  TargetOnFirebird3();
  Alter(Vc(20), Vc(50));
  const auto w = Warnings();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], "DataType conversion refused: VARCHAR(50) -> VARCHAR(20) /R(N)/");
  ASSERT_NE(cmp.WrnScript()[0].Statement, nullptr);
  EXPECT_EQ(cmp.WrnScript()[0].Statement->Typ, stComment);
}

// A refused change is one of the differences the comparison leaves in place.
TEST_F(FldAlter, RefusedChangeIsListedAmongTheRefusals) {
  // The reason is the Not changed comment's text that follows the column name. The refused object
  // is named COLUMN R.N.
  TargetOnFirebird3();
  Alter(Small(), Int());
  ASSERT_EQ(cmp.Refusals().size(), 1u);
  EXPECT_EQ(cmp.Refusals()[0].Object, "COLUMN R.N");
  EXPECT_EQ(cmp.Refusals()[0].Reason,
            "stays INTEGER instead of SMALLINT: its stored values could not be checked against "
            "SMALLINT (no connection to the target database)");
}

// INTEGER to BIGINT is written as ALTER TABLE on Firebird 3 as well, so no refusal is recorded.
TEST_F(FldAlter, WideningOnAFirebird3TargetIsNoRefusal) {
  TargetOnFirebird3();
  Alter(Big(), Int());
  EXPECT_TRUE(cmp.Refusals().empty());
}

// The column a rebuild fills beside the old one: a name the next run can find
// again, at most 31 characters, different for different long names.
TEST(RebuildColumnName, FitsAnIdentifierAndTellsLongNamesApart) {
  // A name of up to 28 characters just gets RB$ in front (3 + 28 = 31). From 29 characters, the
  // result is 31 long: RB$, the first 20 name characters, $, then a tail that differs between the
  // 29-A and 30-A names and repeats for the same input.
  EXPECT_EQ(RebuildColumnName("STT"), "RB$STT");
  EXPECT_EQ(RebuildColumnName("TEN_VT"), "RB$TEN_VT");
  const std::string n28(28, 'A');
  EXPECT_EQ(RebuildColumnName(n28), "RB$" + n28);
  const std::string a = RebuildColumnName(std::string(29, 'A'));
  const std::string b = RebuildColumnName(std::string(30, 'A'));
  EXPECT_EQ(a.size(), 31u);
  EXPECT_EQ(b.size(), 31u);
  EXPECT_EQ(a.substr(0, 24), "RB$" + std::string(20, 'A') + "$");
  EXPECT_NE(a, b);
  EXPECT_EQ(a, RebuildColumnName(std::string(29, 'A')));
}

// On the 2.5 path a widening is still warned. Unlike a refusal's warning, it carries the ALTER
// TABLE statement that will run.
TEST_F(FldAlter, WideningIsWarnedWithItsStatement) {
  Alter(Vc(50), Vc(20));
  const auto w = Warnings();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], "DataType conversion: VARCHAR(20) -> VARCHAR(50) /R(N)/");
  ASSERT_NE(cmp.WrnScript()[0].Statement, nullptr);
  EXPECT_EQ(cmp.WrnScript()[0].Statement->TrimmedText(),
            "ALTER TABLE R ALTER COLUMN N TYPE VARCHAR(50)");
}

// With conversion off, BIGINT to INTEGER yields only a WARNING comment, not the system-table
// UPDATE that BigintToInteger writes with conversion on.
TEST_F(FldAlter, WithoutConversionAnUnsafeChangeIsOnlyAComment) {
  cmp.IBServerOptions().IBCompareOptions().SetAllowDataTypeConversion(false);
  EXPECT_EQ(Alter(Int(), Big()),
            (std::vector<std::string>{"C: /* WARNING:\r\nCannot perform safe conversion of R.N "
                                      "datatype from BIGINT to INTEGER */"}));
}

// Expected is the sign CompareFieldTypes returns for master against target.
struct TTypeCmp {
  TCol Master, Target;
  int Expected;
};

// The result is positive when the master type holds more, negative when less and zero when equal:
// VARCHAR(30) against VARCHAR(20) is 1, and SMALLINT against INTEGER is -1. A domain counts as its
// base type (D_INT equals INTEGER), and an undefined domain gives 1.
TEST_F(FldAlter, CompareFieldTypes) {
  const std::vector<TTypeCmp> cases = {
      {Int(), Int(), 0},
      {Vc(30), Vc(20), 1},
      {Vc(10), Vc(20), -1},
      {Big(), Int(), 1},
      {Small(), Int(), -1},
      {Int(), Big(), -1},
      {Int(), Small(), 1},
      {Ty(iftDoublePrecision), Ty(iftFloat), 1},
      {Ty(iftFloat), Ty(iftDoublePrecision), -1},
      {Vc(5), Blob(1, 80), -1},
      {Vc(20), Ty(iftChar, 20), 1},
      {Int(), Vc(20), -1},
      {Num(15, 2), Int(), 1},
      {Num(4, 2), Int(), -1},
      {Ty(iftTimeStamp), Ty(iftDate), 1},
      {Dom("D_INT"), Int(), 0},
      {Dom("D_MISSING"), Int(), 1},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // Fresh fields are made each round, with no table and no pair link.
    TFldData m(master.Objs()), t(target.Objs());
    Fill(m, cases[i].Master);
    Fill(t, cases[i].Target);
    EXPECT_EQ(CompareFieldTypes(&m, &t), cases[i].Expected) << "case " << i;
  }
  TFldData m(master.Objs()), t(target.Objs());
  Fill(m, Int());
  Fill(t, Int());
  // Same INTEGER type, but the master becomes an array with bounds 1..10, and the result is -1.
  m.ArrayBounds = {{1, 10}};
  EXPECT_EQ(CompareFieldTypes(&m, &t), -1);
}

}  // namespace
