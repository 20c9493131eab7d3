// The catalogue check on pairs of real databases (embedded 3.0 engine): what
// is not the schema (ids, system-made names, the order objects were made in)
// does not count; what isql -x or the server keeps does, named by object and
// attribute; what the rules leave out is listed apart.
#include "engine/compare/dbcCatalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FbAccess.h"
#include "support/fbtest.h"

namespace {

// One pair of schema scripts, master and target, with the lines the check must give for them.
struct Shape {
  const char* name;
  const char* master;
  const char* target;
  std::vector<std::string> differs;  // lines the check must say (empty: it must match)
  std::vector<std::string> leftOut;  // lines it must list as left out
  // Copied into the rules; when false, column position differences are listed as left out instead
  // of as differences.
  bool positions = true;
};

TCatalogueCheck Check(const Shape& s) {
  // Two fresh UTF8 dialect 3 databases under different file names, built again for each shape.
  fbtest::TempDatabase m("UTF8", 3, "m.fdb"), t("UTF8", 3, "t.fdb");
  // EXPECT rather than ASSERT, so a failing script is reported and the check still runs on what
  // was built.
  EXPECT_TRUE(m.RunScript(s.master));
  EXPECT_TRUE(t.RunScript(s.target));
  TFbDatabase md, td;
  m.Configure(md);
  t.Configure(td);
  TCatalogueRules rules;
  rules.Positions = s.positions;
  return CheckCatalogues(md, td, rules);
}

// Two spaces before and a newline after each line, for the failure messages.
std::string Lines(const std::vector<std::string>& l) {
  std::string r;
  for (const std::string& s : l) r += "  " + s + "\n";
  return r;
}

class CatalogueShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(CatalogueShapes, SaysWhatDiffersAndOnlyThat) {
  const Shape& s = GetParam();
  const TCatalogueCheck c = Check(s);
  // No expected lines means the two catalogues must match; otherwise each expected line must be
  // among the differences.
  if (s.differs.empty()) {
    EXPECT_TRUE(c.Matches()) << "differs:\n" << Lines(c.Differs);
  } else {
    EXPECT_FALSE(c.Matches());
    for (const std::string& want : s.differs)
      EXPECT_NE(std::find(c.Differs.begin(), c.Differs.end(), want), c.Differs.end())
          << "missing: " << want << "\nsaid:\n"
          << Lines(c.Differs);
  }
  // Left-out lines are looked for in every case, whether or not the catalogues match.
  for (const std::string& want : s.leftOut)
    EXPECT_NE(std::find(c.LeftOut.begin(), c.LeftOut.end(), want), c.LeftOut.end())
        << "missing: " << want << "\nleft out:\n"
        << Lines(c.LeftOut);
}

// The target scripts build the same objects in another order, with a system domain spelled as its
// type, without a column's own collation, with a computed column's type left implicit, without a
// comment, without an IBE$ table, or with columns swapped.
const Shape kShapes[] = {
    {"SystemNamesAndOrder",
     "CREATE TABLE A (X INTEGER);\n"
     "CREATE TABLE T (I INTEGER NOT NULL PRIMARY KEY, C INTEGER CHECK (C > 0), U INTEGER "
     "UNIQUE, R INTEGER REFERENCES T);\nCREATE INDEX T_C ON T (C);\n"
     "CREATE SEQUENCE G;\nCREATE EXCEPTION E 'e';\n",
     "CREATE EXCEPTION E 'e';\nCREATE SEQUENCE G;\n"
     "CREATE TABLE T (I INTEGER NOT NULL PRIMARY KEY, C INTEGER CHECK (C > 0), U INTEGER "
     "UNIQUE, R INTEGER REFERENCES T);\nCREATE INDEX T_C ON T (C);\nCREATE TABLE A (X "
     "INTEGER);\n",
     {},
     {}},
    {"ParameterOfSystemDomain",
     "SET TERM ^;\nCREATE PROCEDURE P (A RDB$RELATION_NAME) AS BEGIN END^\nSET TERM ;^\n",
     "SET TERM ^;\nCREATE PROCEDURE P (A CHAR(31) CHARACTER SET UNICODE_FSS) AS BEGIN "
     "END^\nSET TERM ;^\n",
     {"PROCEDURE P, parameter A: type: domain RDB$RELATION_NAME vs CHAR(31) CHARACTER SET "
      "UNICODE_FSS"},
     {}},
    {"DomainColumnsOwnCollate",
     "CREATE DOMAIN D VARCHAR(10) CHARACTER SET UTF8;\nCREATE TABLE T (C D COLLATE "
     "UNICODE_CI);\n",
     "CREATE DOMAIN D VARCHAR(10) CHARACTER SET UTF8;\nCREATE TABLE T (C D);\n",
     {"TABLE T, column C: collation: UNICODE_CI vs (none)"},
     {}},
    {"ComputedColumnsType",
     "CREATE TABLE T (A INTEGER, C VARCHAR(5) CHARACTER SET WIN1252 COMPUTED BY ('a'));\n",
     "CREATE TABLE T (A INTEGER, C COMPUTED BY ('a'));\n",
     {"TABLE T, column C: type: VARCHAR(5) CHARACTER SET WIN1252 vs CHAR(1) CHARACTER SET "
      "UTF8"},
     {}},
    {"CommentOnCollation",
     "COMMENT ON COLLATION UNICODE_CI IS 'case blind';\n",
     "",
     {"COLLATION UNICODE_CI: only in the master"},
     {}},
    {"IbeObjectsLeftOutByRule",
     "CREATE TABLE IBE$LOG (X INTEGER);\n",
     "",
     {},
     {"TABLE IBE$LOG: only in the master (names starting IBE$)",
      "TABLE IBE$LOG, column X: only in the master (names starting IBE$)"}},
    {"PositionsLeftOutByRule",
     "CREATE TABLE T (A INTEGER, B INTEGER);\n",
     "CREATE TABLE T (B INTEGER, A INTEGER);\n",
     {},
     {"TABLE T, column A: field position: 1 vs 2 (column positions are not compared)"},
     false},
};

// Each test is named after its shape, so the names must be distinct identifiers.
INSTANTIATE_TEST_SUITE_P(Catalogue, CatalogueShapes, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& i) { return i.param.name; });

}  // namespace
