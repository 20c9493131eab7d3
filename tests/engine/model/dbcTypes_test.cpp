/*
 * Checks the shared vocabulary, starting with the integer values that compare and privilege sets
 * are streamed as. It also pins enum counts and the fixed ordinals stored data rely on, the names
 * values are written and read under, and which statement types count as updates. The rest covers
 * the free helpers for terminators, literal quoting, comment text, line ends, qualified names and
 * integer parsing, plus two clause builders.
 */
#include "engine/model/dbcTypes.h"

#include <gtest/gtest.h>

#include "engine/model/dbcDBOptions.h"

TEST(Vocabulary, CompareSetsHaveTheirStreamedIntegerValues) {
  // With 23 compare ordinals (see the counts below), the full set is 2^23 − 1 = 8388607. Dropping
  // coDescription leaves 2^22 − 1 = 4194303, so coDescription holds the top bit, ordinal 22.
  EXPECT_EQ(AllCmpObjs.Value(), 8388607u);
  TCmpObjSetType updater = AllCmpObjs;
  updater.Exclude(coDescription);
  EXPECT_EQ(updater.Value(), 4194303u);
  EXPECT_TRUE(updater.Contains(coPackage));
  EXPECT_FALSE(updater.Contains(coDescription));
  // Bit n stands for ordinal n.
  EXPECT_EQ((TCmpObjSetType{coDomain, coTable}).Value(), 0b10001u);
  // Privilege sets are 64-bit values, so ordinal 42 gives 1 << 42.
  EXPECT_EQ((TGrantPrivilegeSet{gntForceAnyTransaction}).Value(), std::uint64_t{1} << 42);
  EXPECT_TRUE((TCmpObjSetType{coView} - TCmpObjSetType{coView}).Empty());
}

TEST(Vocabulary, OrdinalsOthersTestNumerically) {
  // Values are stored as numbers, so these counts and the fixed ordinals below catch any insertion
  // or reordering; new values must go at the end.
  EXPECT_EQ(EnumCount<TDatabaseType>(), 14u);
  EXPECT_EQ(EnumCount<TconnectionType>(), 17u);
  EXPECT_EQ(EnumCount<TCmpObjType>(), 23u);
  EXPECT_EQ(EnumCount<TStatType>(), 20u);
  EXPECT_EQ(EnumCount<TDbObject>(), 66u);
  EXPECT_EQ(EnumCount<TDbOperation>(), 15u);
  // Firebird 3's USAGE, CREATE and DROP ANY came after the others; a set
  // still fits the 48 bits it is stored in.
  EXPECT_EQ(EnumCount<TGrantPrivilege>(), 46u);
  // gntDrop is the last of 46 ordinals (45), so bits 0 to 45 fit in 48 bits.
  EXPECT_EQ((TGrantPrivilegeSet{gntDrop}).Value(), std::uint64_t{1} << 45);
  EXPECT_EQ(EnumCount<TIBSQLServerVersionType>(), 14u);
  // Ordinal order is not version order: st_InterBase_75 sits above st_Firebird_30 and below
  // st_Firebird_40.
  EXPECT_GT(st_Firebird_40, st_InterBase_75);  // added at the end: stored numbers stay
  EXPECT_EQ(dbCustomOLEDB, 13);
  EXPECT_EQ(dboDepend, 37);
  EXPECT_EQ(dboUseOfList, 65);
  EXPECT_EQ(stPackage, 19);
  EXPECT_EQ(odbDelete, 14);
  EXPECT_EQ(st_InterBase_7x, 6);
  EXPECT_LT(st_InterBase_7x, st_Firebird_20);
  EXPECT_GT(st_InterBase_75, st_Firebird_30);
}

TEST(Vocabulary, ValueNamesAreStreamedAsWritten) {
  struct Case {
    std::string_view name;
    std::string_view expected;
  };
  // Names must match the identifiers exactly, capitalisation included, and ValueFromName finds
  // nothing for a spelling that differs only in case.
  const Case cases[] = {
      {ValueName(dboTblLIst), "dboTblLIst"},         {ValueName(st_Commit), "st_Commit"},
      {ValueName(st_FireBird_1x), "st_FireBird_1x"}, {ValueName(st_FireBird_15), "st_FireBird_15"},
      {ValueName(st_Firebird_20), "st_Firebird_20"}, {ValueName(cnFireDAC), "cnFireDAC"},
      {ValueName(coDescription), "coDescription"},   {ValueName(odbEmptyDrop), "odbEmptyDrop"},
      {ValueName(gntReferences), "gntReferences"},   {ValueName(udComment), "udComment"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.name, c.expected);
  EXPECT_EQ(ValueFromName<TDbObject>("dboTblLIst"), dboTblLIst);
  EXPECT_FALSE(ValueFromName<TDbObject>("dboTblList").has_value());
  EXPECT_EQ(ValueFromName<TIBSQLServerVersionType>("st_Firebird_25"), st_Firebird_25);
}

TEST(Vocabulary, UpdateStatementTypes) {
  // Every ordinal is walked, and exactly seven of them are update types.
  for (size_t i = 0; i < EnumCount<TStatType>(); ++i) {
    auto t = static_cast<TStatType>(i);
    bool expected = t == stStatement || t == stProcedure || t == stTrigger || t == stDescription ||
                    t == stInsert || t == stUpdate || t == stDelete;
    EXPECT_EQ(IsUpdateStatType(t), expected) << ValueName(t);
  }
}

TEST(FreeOperations, StatementTerminator) {
  // InterBase uses a semicolon and CRLF, three characters. MSSQL and Sybase put GO on its own
  // line, lower-case for Sybase, and the abstract type falls back to the semicolon form.
  EXPECT_EQ(DefaultStatementTerminator(dbInterBase), ";\r\n");
  EXPECT_EQ(DefaultStatementTerminator(dbInterBase).size(), 3u);
  EXPECT_EQ(DefaultStatementTerminator(dbMSSQL), "\r\nGO\r\n");
  EXPECT_EQ(DefaultStatementTerminator(dbSybaseASE), "\r\ngo\r\n");
  EXPECT_EQ(DefaultStatementTerminator(dbAbstract), ";\r\n");
}

TEST(FreeOperations, QuoteSqlLiteral) {
  struct Case {
    std::string in, out;
  };
  // Only single quotes are doubled, then the whole value is wrapped: "''" gives four doubled
  // quotes plus two wrapping ones, six in all. Backslashes, line ends and non-ASCII pass through
  // unchanged.
  const Case cases[] = {
      {"a'b", "'a''b'"},
      {"", "''"},
      {"''", "''''''"},
      {"O'HARA", "'O''HARA'"},
      {"line1\r\nline2\\", "'line1\r\nline2\\'"},  // nothing but quotes is escaped
      {"Đồng", "'Đồng'"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteSqlLiteral(c.in, dbInterBase), c.out) << c.in;
}

TEST(FreeOperations, CommentText) {
  EXPECT_EQ(CommentText("Create Table..."), "Create Table...");
  EXPECT_EQ(CommentText("*/ DROP TABLE V; /*"), "* / DROP TABLE V; /*");
  EXPECT_EQ(CommentText("a**/b*/"), "a** /b* /");
  EXPECT_EQ(CommentText("*"), "*");
}

TEST(FreeOperations, WithLineEnds) {
  struct Case {
    const char* name;
    std::string in, lf, crlf;
  };
  // Line ends are rewritten only outside single- and double-quoted text, and a doubled quote does
  // not end the literal. A quote inside a comment opens nothing, a lone CR in a line comment
  // neither ends it nor is rewritten, and after an unclosed quote nothing changes.
  const Case cases[] = {
      {"code", "a\r\nb\nc\rd", "a\nb\nc\nd", "a\r\nb\r\nc\r\nd"},
      {"literal", "s = 'x\r\ny\nz';\r\n", "s = 'x\r\ny\nz';\n", "s = 'x\r\ny\nz';\r\n"},
      {"doubled quote", "'it''s\n'\n", "'it''s\n'\n", "'it''s\n'\r\n"},
      {"quoted name", "\"a\r\n\"\"b\"\r\n", "\"a\r\n\"\"b\"\n", "\"a\r\n\"\"b\"\r\n"},
      {"quote in line comment", "-- it's\r\n'a\nb'", "-- it's\n'a\nb'", "-- it's\r\n'a\nb'"},
      {"lone CR in line comment", "-- a\rb\nc", "-- a\rb\nc", "-- a\rb\r\nc"},
      {"quote in block comment", "/* it's\r\n */'a\nb'", "/* it's\n */'a\nb'",
       "/* it's\r\n */'a\nb'"},
      {"unclosed literal", "'a\r\nb", "'a\r\nb", "'a\r\nb"},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithLineEnds(c.in, "\n"), c.lf) << c.name;
    EXPECT_EQ(WithLineEnds(c.in, "\r\n"), c.crlf) << c.name;
  }
}

TEST(FreeOperations, QualifyName) {
  // An empty schema gives the bare name.
  EXPECT_EQ(QualifyName("", "T1"), "T1");
  EXPECT_EQ(QualifyName("S", "T1"), "S.T1");
}

TEST(FreeOperations, TryParseInteger) {
  struct Case {
    const char* text;
    bool ok;
    std::int32_t value;
  };
  // Only one optional sign followed by digits is accepted, with no spaces, within int32:
  // 2147483648 overflows while -2147483648 fits.
  const Case cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"-7", true, -7},
      {"+7", true, 7},
      {"2147483647", true, 2147483647},
      {"2147483648", false, 0},
      {"-2147483648", true, INT32_MIN},
      {"", false, 0},
      {"12a", false, 0},
      {" 12", false, 0},
      {"+-1", false, 0},
      {"-", false, 0},
  };
  for (const auto& c : cases) {
    // The preset 12345 shows whether a failed parse wrote to the output.
    std::int32_t v = 12345;
    EXPECT_EQ(TryParseInteger(c.text, v), c.ok) << c.text;
    if (c.ok)
      EXPECT_EQ(v, c.value) << c.text;
    else
      EXPECT_EQ(v, 12345) << "value must not change on failure: " << c.text;
  }
}

TEST(SmallClasses, TableSpaceClause) {
  // An empty clause builds nothing; set parts are joined by CRLF and three spaces, with the
  // storage text on its own line after "storage".
  TTableSpace ts;
  EXPECT_EQ(ts.Def(), "");
  ts.PctFree = 10;
  ts.MaxTrans = 5;
  EXPECT_EQ(ts.Def(), "pctfree 10\r\n   maxtrans 5");
  ts.Storage = "(initial 1M)";
  EXPECT_EQ(ts.Def(), "pctfree 10\r\n   maxtrans 5\r\n   storage\r\n(initial 1M)");
}

TEST(SmallClasses, TypeDirectiveOrder) {
  TTypeDirective d;
  d.Final = d.Overriding = d.NotFinal = true;
  // The directives are written in a fixed order, OVERRIDING, NOT FINAL, then FINAL, whatever order
  // the flags were set in.
  EXPECT_EQ(d.Def(), "OVERRIDING NOT FINALFINAL ");
}
