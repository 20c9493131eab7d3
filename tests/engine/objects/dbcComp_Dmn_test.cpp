// Type texts of TFldData, the domain texts and the domain passes.
#include "engine/objects/dbcComp_Dmn.h"

#include <gtest/gtest.h>

#include <functional>

#include "KindsFixture.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Prc.h"

namespace {

// ---------------------------------------------------------------------------
// The type text.

struct TypeCase {
  // Each case names itself, sets up a fresh column through set and gives the TypeDef text expected
  // back.
  const char* name;
  std::function<void(TFldData&)> set;
  const char* typeDef;
};

class TypeDefTest : public KindsFixture, public ::testing::WithParamInterface<TypeCase> {};

// Only TypeDef is read, so the column's empty name never shows in the text.
TEST_P(TypeDefTest, TextOfTheType) {
  // A domain DM_MONEY with a default, for the columns based on it.
  TDmnData* dm = Domain(M(), "DM_MONEY", iftNumeric);
  // Precision 18, scale 2 and default "0" give the domain text the OnDomain rows are compared
  // against; a column's own default equal to "0" is still written.
  dm->Data()->Precision = 18;
  dm->Data()->Scale = 2;
  dm->Data()->FDefValue = "0";
  TTblData* t = Table(M(), "T");
  // The column starts as iftUnknown with no name, so each row sets only what it tests.
  TFldData* f = Column(t, "", iftUnknown);
  GetParam().set(*f);
  EXPECT_EQ(f->TypeDef(), GetParam().typeDef);
}

// A length of 0 writes the bare type name; for CHAR and NCHAR a length of 1 is also bare, so
// CHAR(1) comes out as CHAR.
void Str(TFldData& f, TDBFieldType t, int len) {
  f.FieldType = t;
  f.CharLength = len;
}
// The storage type is not written: NumericOnDouble, stored as double precision, still gives
// NUMERIC(15,3).
void Num(TFldData& f, TDBFieldType t, int p, int s, TDBFieldType storage = iftInteger) {
  f.FieldType = t;
  f.Precision = p;
  f.Scale = s;
  f.NumericFieldType = storage;
}

// Scale 0 leaves the scale out, NUMERIC(9), and precision 0 leaves the parentheses out; an
// iftUnknown column writes "? DataType".
const TypeCase kTypeCases[] = {
    {"SmallInt", [](TFldData& f) { f.FieldType = iftSmallInt; }, "SMALLINT"},
    {"Integer", [](TFldData& f) { f.FieldType = iftInteger; }, "INTEGER"},
    {"BigInt", [](TFldData& f) { f.FieldType = iftBigInt; }, "BIGINT"},
    {"Quad", [](TFldData& f) { f.FieldType = iftQuad; }, "QUAD"},
    {"Float", [](TFldData& f) { f.FieldType = iftFloat; }, "FLOAT"},
    {"Double", [](TFldData& f) { f.FieldType = iftDoublePrecision; }, "DOUBLE PRECISION"},
    {"Date", [](TFldData& f) { f.FieldType = iftDate; }, "DATE"},
    {"Time", [](TFldData& f) { f.FieldType = iftTime; }, "TIME"},
    {"TimeStamp", [](TFldData& f) { f.FieldType = iftTimeStamp; }, "TIMESTAMP"},
    {"Boolean", [](TFldData& f) { f.FieldType = iftBoolean; }, "BOOLEAN"},
    {"Unknown", [](TFldData& f) { f.FieldType = iftUnknown; }, "? DataType"},
    {"Varchar40", [](TFldData& f) { Str(f, iftVarchar, 40); }, "VARCHAR(40)"},
    {"VarcharWithoutLength", [](TFldData& f) { Str(f, iftVarchar, 0); }, "VARCHAR"},
    {"Char1IsBare", [](TFldData& f) { Str(f, iftChar, 1); }, "CHAR"},
    {"Char3", [](TFldData& f) { Str(f, iftChar, 3); }, "CHAR(3)"},
    {"NChar1IsBare", [](TFldData& f) { Str(f, iftNChar, 1); }, "NCHAR"},
    {"NVarchar", [](TFldData& f) { Str(f, iftNVarChar, 5); }, "NVARCHAR(5)"},
    {"Cstring", [](TFldData& f) { Str(f, iftCstring, 12); }, "CSTRING(12)"},
    {"Numeric15_2", [](TFldData& f) { Num(f, iftNumeric, 15, 2, iftBigInt); }, "NUMERIC(15,2)"},
    {"NumericScale0", [](TFldData& f) { Num(f, iftNumeric, 9, 0); }, "NUMERIC(9)"},
    {"Decimal18", [](TFldData& f) { Num(f, iftDecimal, 18, 0, iftBigInt); }, "DECIMAL(18)"},
    {"NumericWithoutPrecision", [](TFldData& f) { Num(f, iftNumeric, 0, 0); }, "NUMERIC"},
    {"NumericOnDouble", [](TFldData& f) { Num(f, iftNumeric, 15, 3, iftDoublePrecision); },
     "NUMERIC(15,3)"},
    {"BlobText4096",
     [](TFldData& f) {
       f.FieldType = iftBlob;
       f.BlobSubType = 1;
       // A segment size of 4096 is written, while BlobSegmentSize80IsBare expects 80 to give a
       // bare BLOB.
       f.BlobSegSize = 4096;
     },
     "BLOB SUB_TYPE 1 SEGMENT SIZE 4096"},
    {"BlobSegment80IsBare",
     [](TFldData& f) {
       f.FieldType = iftBlob;
       f.BlobSegSize = 80;
     },
     "BLOB"},
    {"BlobSubType2",
     [](TFldData& f) {
       f.FieldType = iftBlob;
       // A sub-type with no segment size writes only SUB_TYPE.
       f.BlobSubType = 2;
     },
     "BLOB SUB_TYPE 2"},
    {"IntegerArray",
     [](TFldData& f) {
       f.FieldType = iftInteger;
       // Each bound pair is written lower:upper, the pairs joined by ", " in brackets after a
       // space: {1,10},{0,5} gives "[1:10, 0:5]".
       f.ArrayBounds = {{1, 10}, {0, 5}};
     },
     "INTEGER [1:10, 0:5]"},
    {"VarcharArray",
     [](TFldData& f) {
       Str(f, iftVarchar, 8);
       // A negative lower bound is written with its sign.
       f.ArrayBounds = {{-2, 2}};
     },
     "VARCHAR(8) [-2:2]"},
    {"NumericArrayPrecisionFirst",
     [](TFldData& f) {
       // The type's precision and scale come before the bounds.
       Num(f, iftNumeric, 15, 2, iftBigInt);
       f.ArrayBounds = {{1, 3}};
     },
     "NUMERIC(15,2) [1:3]"},
    {"Computed", [](TFldData& f) { f.SetBody("(QTY * PRICE)"); }, "COMPUTED BY (QTY * PRICE)"},
    {"ComputedKeepsNoNotNull",
     [](TFldData& f) {
       f.FieldType = iftInteger;
       // With a type set, the type comes before COMPUTED BY; the Computed row sets none and gets
       // only COMPUTED BY.
       f.SetBody("(A + 1)");
     },
     "INTEGER COMPUTED BY (A + 1)"},
    {"OnDomain",
     [](TFldData& f) {
       f.FieldType = iftDomain;
       f.DomainName = "DM_MONEY";
     },
     "DM_MONEY"},
    {"OnDomainKeepsItsOwnDefaultEqualToTheDomains",
     [](TFldData& f) {
       f.FieldType = iftDomain;
       f.DomainName = "DM_MONEY";
       // The default equals the domain's "0" and is still written.
       f.FDefValue = "0";
     },
     "DM_MONEY DEFAULT 0"},
    {"OnDomainOverridesItsDefault",
     [](TFldData& f) {
       f.FieldType = iftDomain;
       f.DomainName = "DM_MONEY";
       f.FDefValue = "1";
       // DEFAULT comes before NOT NULL.
       f.Nullable = false;
     },
     "DM_MONEY DEFAULT 1 NOT NULL"},
    {"OnMixedCaseDomainIsQuoted",
     [](TFldData& f) {
       f.FieldType = iftDomain;
       // A mixed-case domain name is quoted.
       f.DomainName = "dm_Name";
     },
     "\"dm_Name\""},
    {"TypeOfDomain",
     [](TFldData& f) {
       f.FieldType = iftDomain;
       f.DomainName = "DM_MONEY";
       // TYPE OF is prefixed and the column's default still follows.
       f.TypeOf = true;
       f.FDefValue = "0";
     },
     "TYPE OF DM_MONEY DEFAULT 0"},
    {"TypeOfColumn",
     [](TFldData& f) {
       f.FieldType = iftDomain;
       f.TypeOf = true;
       f.TypeOfTbl = "T1";
       // The table name T1 is written bare and the mixed-case column "Name" quoted, joined by a
       // dot.
       f.TypeOfFld = "Name";
     },
     "TYPE OF COLUMN T1.\"Name\""},
    {"DefaultNumber",
     [](TFldData& f) {
       f.FieldType = iftInteger;
       f.FDefValue = "0";
     },
     "INTEGER DEFAULT 0"},
    {"DefaultLiteral",
     [](TFldData& f) {
       Str(f, iftVarchar, 10);
       f.FDefValue = "'N/A'";
     },
     "VARCHAR(10) DEFAULT 'N/A'"},
    {"DefaultInDoubleQuotesBecomesLiteral",
     [](TFldData& f) {
       Str(f, iftVarchar, 10);
       // A default in double quotes becomes a single-quoted literal, its apostrophe doubled:
       // "it's" becomes 'it''s'.
       f.FDefValue = "\"it's\"";
     },
     "VARCHAR(10) DEFAULT 'it''s'"},
    {"DefaultOneDoubleQuoteStaysAsItIs",
     [](TFldData& f) {
       Str(f, iftChar, 1);
       // A lone double quote has no closing one and is written as it is.
       f.FDefValue = "\"";
     },
     "CHAR DEFAULT \""},
    {"DefaultContextVariable",
     [](TFldData& f) {
       f.FieldType = iftTimeStamp;
       f.FDefValue = "CURRENT_TIMESTAMP";
     },
     "TIMESTAMP DEFAULT CURRENT_TIMESTAMP"},
    {"NotNull",
     [](TFldData& f) {
       f.FieldType = iftInteger;
       f.Nullable = false;
     },
     "INTEGER NOT NULL"},
    {"DefaultNotNullCheckInOrder",
     [](TFldData& f) {
       Num(f, iftNumeric, 18, 2, iftBigInt);
       f.FDefValue = "0";
       f.Nullable = false;
       // The order is DEFAULT, then NOT NULL, then CHECK with its body straight after.
       f.CheckDef = "(VALUE >= 0)";
     },
     "NUMERIC(18,2) DEFAULT 0 NOT NULL CHECK(VALUE >= 0)"},
    {"IdentityBeforeFirebird3WritesNoClauseButKeepsNotNull",
     [](TFldData& f) {
       f.FieldType = iftInteger;
       f.Identity = true;
       // With the fixture's own server version, Identity writes nothing;
       // IdentityOnAFirebird3Structure shows the clause once st_Firebird_30 is set.
       f.Nullable = false;
     },
     "INTEGER NOT NULL"},
    {"ByDescriptor",
     [](TFldData& f) {
       f.FieldType = iftInteger;
       f.FncByDescriptor = true;
     },
     "INTEGER BY DESCRIPTOR"},
    {"ByValue",
     [](TFldData& f) {
       f.FieldType = iftDoublePrecision;
       f.FncByValue = true;
     },
     "DOUBLE PRECISION BY VALUE"},
    {"ReturnedThroughParameter",
     [](TFldData& f) {
       Str(f, iftCstring, 20);
       // A non-zero FncParameter replaces the whole type text with PARAMETER and its number, even
       // with FncByValue set.
       f.FncParameter = 2;
       f.FncByValue = true;
     },
     "PARAMETER 2"},
    {"CharsetNotWrittenWithoutTheOption",
     [](TFldData& f) {
       Str(f, iftVarchar, 10);
       f.CharSet = "WIN1252";
       // Without SetFldCharsetCompare, as in CharsetAndCollationWithTheOption, neither name is
       // written.
       f.Collation = "PXW_CSY";
     },
     "VARCHAR(10)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TypeDefTest, ::testing::ValuesIn(kTypeCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The same column text in SQL dialect 1: no quoting, TIME and TIMESTAMP as DATE.
TEST_F(KindsFixture, Dialect1WritesDateAndBareNames) {
  // Dialect 1 writes TIME and TIMESTAMP as DATE and does not quote the lower-case name "at".
  M().IBServerOptions().SetSQLDialect(1);
  TTblData* t = Table(M(), "T");
  EXPECT_EQ(Column(t, "at", iftTimeStamp)->Def(), "at DATE");
  EXPECT_EQ(Column(t, "B", iftTime)->Def(), "B DATE");
  TFldData* a = Column(t, "C", iftTimeStamp);
  a->ArrayBounds = {{1, 2}};
  EXPECT_EQ(a->TypeDef(), "DATE");
  // The catalogue code 35 maps by dialect: iftDate under 1 and iftTimeStamp once the dialect is
  // set back to 3.
  EXPECT_EQ(a->FldTypeFromIbType(35), iftDate);
  M().IBServerOptions().SetSQLDialect(3);
  EXPECT_EQ(a->FldTypeFromIbType(35), iftTimeStamp);
}

TEST_F(KindsFixture, CatalogueCodes) {
  TFldData f(&M());
  // Codes 17 and 23 both give iftBoolean; 11, 0 and -1 are expected to give iftUnknown.
  const std::pair<int, TDBFieldType> codes[] = {{7, iftSmallInt},
                                                {8, iftInteger},
                                                {9, iftQuad},
                                                {10, iftFloat},
                                                {12, iftDate},
                                                {13, iftTime},
                                                {14, iftChar},
                                                {16, iftBigInt},
                                                {17, iftBoolean},
                                                {23, iftBoolean},
                                                {27, iftDoublePrecision},
                                                {35, iftTimeStamp},
                                                {37, iftVarchar},
                                                {40, iftCstring},
                                                {261, iftBlob},
                                                {11, iftUnknown},
                                                {0, iftUnknown},
                                                {-1, iftUnknown}};
  for (auto [code, type] : codes) EXPECT_EQ(f.FldTypeFromIbType(code), type) << code;
  // A domain has an empty type name; a column on one takes its text from DomainName instead.
  EXPECT_EQ(FieldTypeName(iftNVarChar2), "NVARCHAR2");
  EXPECT_EQ(FieldTypeName(iftDomain), "");
}

TEST_F(KindsFixture, ParameterDefaultAndFunctionBlob) {
  auto* p = Add<TPrcData>(M(), "P");
  auto prm = std::make_unique<TFldData>(&M());
  prm->SetObjName("A");
  prm->FieldType = iftInteger;
  prm->FDefValue = "5";
  // A procedure parameter writes its default after " = ", not with DEFAULT.
  EXPECT_EQ(p->AddParam(std::move(prm))->Def(), "A INTEGER = 5");

  auto* u = Add<TUdfData>(M(), "F");
  auto arg = std::make_unique<TFldData>(&M());
  arg->FieldType = iftBlob;
  arg->BlobSegSize = 4096;
  // Owning the column by a function makes it a function argument, which changes the blob text
  // below.
  arg->OwnObj = u;
  EXPECT_EQ(arg->TypeDef(), "BLOB");  // no segment size for a function argument
}

TEST_F(KindsFixture, CharsetAndCollationWithTheOption) {
  // The option makes TypeDef write the character set where it differs from the database's UTF8.
  M().IBServerOptions().SetDBCharSet("UTF8");
  M().IBServerOptions().IBCompareOptions().SetFldCharsetCompare(true);
  TTblData* t = Table(M(), "T");
  TFldData* a = Column(t, "A", iftVarchar, 10);
  a->CharSet = "WIN1252";
  EXPECT_EQ(a->TypeDef(), "VARCHAR(10) CHARACTER SET WIN1252");
  a->Collation = "PXW_CSY";
  EXPECT_EQ(a->TypeDef(), "VARCHAR(10) CHARACTER SET WIN1252 COLLATE PXW_CSY");
  TFldData* b = Column(t, "B", iftVarchar, 10);
  b->CharSet = "UTF8";  // the database's own
  EXPECT_EQ(b->TypeDef(), "VARCHAR(10)");
  b->Collation = "UNICODE_CI";
  // The database's own set is left out alone, but is written once a collation is given, so the
  // collation has a set to belong to.
  EXPECT_EQ(b->TypeDef(), "VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI");
  TFldData* c = OnDomain(t, "C", "DM");
  c->CharSet = "WIN1252";  // a domain carries its own
  EXPECT_EQ(c->TypeDef(), "DM");
}

TEST_F(KindsFixture, IdentityOnAFirebird3Structure) {
  M().IBServerOptions().SetSQLServerVersion(st_Firebird_30);
  TFldData* f = Column(Table(M(), "T"), "ID", iftInteger);
  f->Identity = true;
  f->Nullable = false;
  // NOT NULL as the catalogue has it: a primary key on the column needs it.
  EXPECT_EQ(f->TypeDef(), "INTEGER GENERATED BY DEFAULT AS IDENTITY NOT NULL");
  // The start value is written inside parentheses after the identity clause.
  f->IdentityStart = "100";
  EXPECT_EQ(f->TypeDef(), "INTEGER GENERATED BY DEFAULT AS IDENTITY (START WITH 100) NOT NULL");
}

// ---------------------------------------------------------------------------
// Character set and collation as the extractor hands them over.

struct CharsetCase {
  const char* name;
  TDBFieldType type;
  const char* dbCharSet;
  const char* domain;  // the column is based on DM (collation DM_COLL) when set
  const char* charset;
  const char* collation;
  bool computed;
  // The names GetCharsetCollation is expected to leave on the column; empty means dropped.
  const char* keptCharset;
  const char* keptCollation;
};

class CharsetTest : public KindsFixture, public ::testing::WithParamInterface<CharsetCase> {};

// Given the extractor's IDs 5 and 7 with the names, each ID is kept only when its name is kept,
// otherwise set to 0.
TEST_P(CharsetTest, OnlyWhatDiffersFromTheDefaultsStays) {
  const CharsetCase& k = GetParam();
  M().IBServerOptions().SetDBCharSet(k.dbCharSet);
  TDmnData* dm = Domain(M(), "DM", iftVarchar, 10);
  dm->Data()->CharSet = "WIN1252";
  dm->Data()->Collation = "PXW_CSY";
  TFldData* f = Column(Table(M(), "T"), "F", k.type, 10);
  // An empty domain string means the column is not on a domain; only its first character is
  // tested.
  if (*k.domain) {
    f->FieldType = iftDomain;
    f->DomainName = k.domain;
  }
  if (k.computed) f->SetBody("(1)");
  f->GetCharsetCollation(5, k.charset, 7, k.collation);
  EXPECT_EQ(f->CharSet, k.keptCharset);
  EXPECT_EQ(f->Collation, k.keptCollation);
  EXPECT_EQ(f->CharSetID, *k.keptCharset ? 5 : 0);
  EXPECT_EQ(f->CollationID, *k.keptCollation ? 7 : 0);
}

// DatabaseDefaultsGo: with the database set WIN1252, a WIN1252 column set is dropped, and a
// collation named as its set is its default and dropped too. NoneWithoutDatabaseCharsetGoes: NONE
// is dropped only when the database names no set.
const CharsetCase kCharsetCases[] = {
    {"DatabaseDefaultsGo", iftVarchar, "WIN1252", "", "WIN1252", "WIN1252", false, "", ""},
    {"OtherCharsetStays", iftVarchar, "UTF8", "", "WIN1252", "WIN1252", false, "WIN1252", ""},
    {"OtherCollationStays", iftVarchar, "WIN1252", "", "WIN1252", "PXW_CSY", false, "", "PXW_CSY"},
    {"NoneWithoutDatabaseCharsetGoes", iftChar, "", "", "NONE", "NONE", false, "", ""},
    {"NoneWithDatabaseCharsetStays", iftChar, "UTF8", "", "NONE", "NONE", false, "NONE", ""},
    {"DomainsCollationGoes", iftVarchar, "UTF8", "DM", "WIN1252", "PXW_CSY", false, "WIN1252", ""},
    {"OtherThanDomainsCollationStays", iftVarchar, "UTF8", "DM", "WIN1252", "WIN1252", false,
     "WIN1252", "WIN1252"},
    {"NonCharacterTypeKeepsNoCollation", iftInteger, "UTF8", "", "WIN1252", "WIN1252", false,
     "WIN1252", ""},
    // The character set is part of the type the server keeps for it; a
    // collation only its expression can give (COMPUTED BY (S COLLATE C)).
    {"ComputedKeepsItsCharsetAndItsExpressionsCollation", iftVarchar, "UTF8", "", "WIN1252",
     "PXW_CSY", true, "WIN1252", "PXW_CSY"},
    {"ComputedOfItsSetsDefaultCollationKeepsNone", iftVarchar, "UTF8", "", "WIN1252", "WIN1252",
     true, "WIN1252", ""},
    {"ComputedOfTheDatabaseCharsetKeepsOnlyItsCollation", iftVarchar, "UTF8", "", "UTF8",
     "UNICODE_CI", true, "", "UNICODE_CI"},
    {"ComputedNumberKeepsNoCollation", iftInteger, "UTF8", "", "WIN1252", "PXW_CSY", true, "", ""},
};

// Row names become test names, so each must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, CharsetTest, ::testing::ValuesIn(kCharsetCases),
                         [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Domain texts.

TEST_F(KindsFixture, DomainCreateAndDropTexts) {
  TDmnData* d = Domain(M(), "DM_MONEY", iftNumeric);
  d->Data()->Precision = 18;
  d->Data()->Scale = 2;
  d->Data()->FDefValue = "0";
  d->Data()->Nullable = false;
  d->Data()->CheckDef = "(VALUE >= 0)";
  // Parts are written in the same order as for a column: type, DEFAULT, NOT NULL, CHECK.
  EXPECT_EQ(d->Def(),
            "CREATE DOMAIN DM_MONEY AS NUMERIC(18,2) DEFAULT 0 NOT NULL CHECK(VALUE >= 0)");
  // For a domain, CreateDef and CompareDef are both the full Def text.
  EXPECT_EQ(d->CreateDef(), d->Def());
  EXPECT_EQ(d->CompareDef(), d->Def());
  // DropDef opens with a comment naming the object and its class, then a CRLF before the
  // statement.
  EXPECT_EQ(d->DropDef(), "/* Drop: DM_MONEY (TDmnData) */\r\nDROP DOMAIN DM_MONEY");
  TDmnData* q = Domain(M(), "Dm Text", iftVarchar, 20);
  EXPECT_EQ(q->Def(), "CREATE DOMAIN \"Dm Text\" AS VARCHAR(20)");
  EXPECT_EQ(q->DropDef(), "/* Drop: Dm Text (TDmnData) */\r\nDROP DOMAIN \"Dm Text\"");
  // USER is quoted though in capitals.
  EXPECT_EQ(Domain(M(), "USER", iftInteger)->Def(), "CREATE DOMAIN \"USER\" AS INTEGER");
}

// ---------------------------------------------------------------------------
// A column is small: a large database has hundreds of thousands of columns,
// index segments and parameters, and most of their texts are empty. The texts
// take a pointer each until they are set, and read back everything set on
// them, also through Assign.

TEST_F(KindsFixture, AColumnIsSmallAndReadsBackEverythingSetOnIt) {
  // The limit is measured in pointer sizes, so it holds on 32 and 64 bit; a new field can push the
  // column over it.
  EXPECT_LE(sizeof(TFldData), 47 * sizeof(void*));
  // Pairs a field name for the failure message with a pointer to that TRareText member.
  struct Text {
    const char* name;
    TRareText TFldData::*member;
  };
  const Text texts[] = {{"FDefValue", &TFldData::FDefValue},
                        {"IdentityStart", &TFldData::IdentityStart},
                        {"DomainName", &TFldData::DomainName},
                        {"CharSet", &TFldData::CharSet},
                        {"CheckDef", &TFldData::CheckDef},
                        {"DefSource", &TFldData::DefSource},
                        {"DefSourceOf", &TFldData::DefSourceOf},
                        {"CheckSource", &TFldData::CheckSource},
                        {"CheckSourceOf", &TFldData::CheckSourceOf},
                        {"Collation", &TFldData::Collation},
                        {"BlobSubTypeIdent", &TFldData::BlobSubTypeIdent},
                        {"TypeOfTbl", &TFldData::TypeOfTbl},
                        {"TypeOfFld", &TFldData::TypeOfFld},
                        {"SystemDomain", &TFldData::SystemDomain},
                        {"NotNullName", &TFldData::NotNullName}};
  TFldData f(&M());
  // A new column must start with every text empty.
  for (const Text& t : texts) EXPECT_TRUE((f.*t.member).empty()) << t.name;
  // Each text its own value, one longer than a short string keeps inline.
  for (const Text& t : texts) f.*t.member = std::string(t.name) + " of the column F_ONE";
  // The other fields get non-zero values, so storage shared with the texts would show up as a
  // wrong value below.
  f.SetObjName("F_ONE");
  f.FieldType = iftNumeric;
  f.NumericFieldType = iftBigInt;
  f.Nullable = false;
  f.TypeOf = true;
  f.FncByValue = true;
  f.FncByDescriptor = true;
  f.Identity = true;
  f.FieldLength = 8;
  f.CharLength = 9;
  f.FldType = 16;
  f.Precision = 18;
  f.Scale = 4;
  f.CharSetID = 4;
  f.CollationID = 3;
  f.BlobSubType = 1;
  f.BlobSegSize = 80;
  f.FncParameter = 2;
  f.ArrayBounds = {{1, 5}};
  f.Position = 6;
  f.PositionTarget = 7;
  f.DBPosition = 8;
  f.Exists = true;
  f.Compare = true;
  f.StubbedCreate = true;
  f.OwnName = "T_OWNER";
  // Every text must read back its own value after all the other fields were set.
  for (const Text& t : texts)
    EXPECT_EQ((f.*t.member).str(), std::string(t.name) + " of the column F_ONE") << t.name;
  EXPECT_EQ(f.FieldType, iftNumeric);
  EXPECT_EQ(f.NumericFieldType, iftBigInt);
  EXPECT_FALSE(f.Nullable);
  EXPECT_TRUE(f.TypeOf && f.FncByValue && f.FncByDescriptor && f.Identity);
  EXPECT_EQ(f.FieldLength, 8);
  EXPECT_EQ(f.CharLength, 9);
  EXPECT_EQ(f.FldType, 16);
  EXPECT_EQ(f.Precision, 18);
  EXPECT_EQ(f.Scale, 4);
  EXPECT_EQ(f.CharSetID, 4);
  EXPECT_EQ(f.CollationID, 3);
  EXPECT_EQ(f.BlobSubType, 1);
  EXPECT_EQ(f.BlobSegSize, 80);
  EXPECT_EQ(f.FncParameter, 2);
  EXPECT_EQ(f.ArrayBounds, (TDbArrayBounds{{1, 5}}));
  EXPECT_EQ(f.Position, 6);
  EXPECT_EQ(f.PositionTarget, 7);
  EXPECT_EQ(f.DBPosition, 8);
  EXPECT_TRUE(f.Exists && f.Compare && f.StubbedCreate);
  EXPECT_EQ(f.OwnName, "T_OWNER");

  // Assign copies every text; the copy is its own.
  TFldData g(&M());
  // Assign is given every field set above.
  g.Assign(f);
  // Clearing each text on the copy must leave the original's text in place, so the two do not
  // share storage.
  for (const Text& t : texts) {
    EXPECT_EQ((g.*t.member).str(), (f.*t.member).str()) << t.name;
    g.*t.member = "";
    EXPECT_TRUE((g.*t.member).empty()) << t.name;
    EXPECT_FALSE((f.*t.member).empty()) << t.name;
  }
}

}  // namespace
