// Indices: their texts and the three index passes.
#include <gtest/gtest.h>

#include "KeysFixture.h"

namespace {

// An empty flds list together with an expression makes a COMPUTED BY index.
struct IdxCase {
  const char* name;
  const char* idxName;
  std::vector<std::string> flds;
  bool unique, desc;
  const char* expression;
  const char* def;
};

class IdxTexts : public KeysFixture, public ::testing::WithParamInterface<IdxCase> {};

TEST_P(IdxTexts, DefAndDropDef) {
  const IdxCase& c = GetParam();
  TIdxData* x = Index(M(), c.idxName, "ITEMS", c.flds);
  x->Unique = c.unique;
  x->Desc = c.desc;
  x->SetBody(c.expression);
  EXPECT_EQ(x->Def(), c.def);
  // DropDef has one form for every case: a Drop comment, CRLF, then DROP INDEX with the name
  // quoted by the index's own QuoteIdent.
  EXPECT_EQ(x->DropDef(), "/* Drop: " + std::string(c.idxName) + " (TIdxData) */\r\nDROP INDEX " +
                              x->QuoteIdent(c.idxName));
}

// UNIQUE comes before DESC, and columns are joined by a comma and a space. Lower-case names and
// ORDER are quoted, while plain upper-case names are not.
const IdxCase kIdxCases[] = {
    {"Ascending", "IDX_NAME", {"NAME"}, false, false, "", "CREATE INDEX IDX_NAME ON ITEMS(NAME)"},
    {"Unique",
     "IDX_CODE",
     {"CODE"},
     true,
     false,
     "",
     "CREATE UNIQUE INDEX IDX_CODE ON ITEMS(CODE)"},
    {"Descending",
     "IDX_DATE",
     {"DOC_DATE", "NUM"},
     false,
     true,
     "",
     "CREATE DESC INDEX IDX_DATE ON ITEMS(DOC_DATE, NUM)"},
    {"UniqueDescending", "IX", {"A"}, true, true, "", "CREATE UNIQUE DESC INDEX IX ON ITEMS(A)"},
    {"Expression",
     "IDX_UP",
     {},
     false,
     false,
     "(UPPER(NAME))",
     "CREATE INDEX IDX_UP ON ITEMS COMPUTED BY(UPPER(NAME))"},
    {"QuotedNames",
     "Idx",
     {"ORDER", "name"},
     false,
     false,
     "",
     "CREATE INDEX \"Idx\" ON ITEMS(\"ORDER\", \"name\")"},
};

INSTANTIATE_TEST_SUITE_P(Indices, IdxTexts, ::testing::ValuesIn(kIdxCases),
                         [](const auto& i) { return std::string(i.param.name); });

using IdxPasses = KeysFixture;

// Runs the passes as drop, create, alter, matching the order of headings the tests expect.
void RunIndexPasses(KeysFixture* f, const TPassArgs& a) {
  (void)f;
  DropIndices(a);
  CreateIndices(a);
  AlterIndices(a);
}

// Only Active differs, so the alter pass writes a single ALTER INDEX ... INACTIVE with no drop or
// create. Afterwards t reads inactive like the master.
TEST_F(IdxPasses, OnlyTheActiveStateDiffers) {
  Index(M(), "IX_A", "T1", {"A"})->Active = false;
  TIdxData* t = Index(T(), "IX_A", "T1", {"A"});
  Pair();
  RunIndexPasses(this, Args());
  EXPECT_EQ(Script(), (std::vector<std::string>{"/* Alter index (Drop, Create)... */",
                                                "ALTER INDEX IX_A INACTIVE", ""}));
  EXPECT_EQ(St(1)->Operation, odbAlter);
  EXPECT_EQ(St(1)->ObjType, dboIndex);
  EXPECT_FALSE(t->Active);
}

// A changed column list rebuilds the index: RECONNECT, then the DROP, then a CREATE with the
// master's columns.
TEST_F(IdxPasses, ChangedColumnsDropAfterReconnectThenCreate) {
  Index(M(), "IX_A", "T1", {"A", "B"});
  Index(T(), "IX_A", "T1", {"A"});
  Pair();
  RunIndexPasses(this, Args());
  EXPECT_EQ(Script(), (std::vector<std::string>{"/* Alter index (Drop, Create)... */", "RECONNECT",
                                                "/* Drop: IX_A (TIdxData) */\r\nDROP INDEX IX_A",
                                                "CREATE INDEX IX_A ON T1(A, B)", ""}));
}

// A rebuilt index that is inactive in the master gets ALTER INDEX INACTIVE after its CREATE, so it
// ends in the master's state.
TEST_F(IdxPasses, ChangedInactiveIndexIsSwitchedOffAgainAfterItsCreate) {
  TIdxData* m = Index(M(), "IX_A", "T1", {"A"});
  m->Desc = true;
  m->Active = false;
  Index(T(), "IX_A", "T1", {"A"});
  Pair();
  AlterIndices(Args());
  EXPECT_EQ(Script(), (std::vector<std::string>{"/* Alter index (Drop, Create)... */", "RECONNECT",
                                                "/* Drop: IX_A (TIdxData) */\r\nDROP INDEX IX_A",
                                                "CREATE DESC INDEX IX_A ON T1(A)",
                                                "ALTER INDEX IX_A INACTIVE", ""}));
}

// The drop pass also writes RECONNECT before its DROP. A new index that is inactive in the master
// is created and then switched off.
TEST_F(IdxPasses, MissingIndicesAreCreatedAndSuperfluousOnesDropped) {
  Index(M(), "IX_NEW", "T1", {"A"})->Active = false;
  Index(T(), "IX_OLD", "T1", {"B"});
  Pair();
  RunIndexPasses(this, Args());
  EXPECT_EQ(Script(),
            (std::vector<std::string>{"/* Drop Index... */", "RECONNECT",
                                      "/* Drop: IX_OLD (TIdxData) */\r\nDROP INDEX IX_OLD", "",
                                      "/* Create index... */", "CREATE INDEX IX_NEW ON T1(A)",
                                      "ALTER INDEX IX_NEW INACTIVE", ""}));
}

TEST_F(IdxPasses, EqualIndicesWriteNothing) {
  Index(M(), "IX_A", "T1", {"A"});
  Index(T(), "IX_A", "T1", {"A"});
  Pair();
  RunIndexPasses(this, Args());
  EXPECT_TRUE(Script().empty());
}

// The alter pass quotes names through the pass's Quote function, as the replacement shows with
// <CACHE>.
TEST_F(IdxPasses, AlterIndexNamesAreQuotedTheComparersWay) {
  Index(M(), "CACHE", "T1", {"A"})->Active = false;
  Index(T(), "CACHE", "T1", {"A"});
  Pair();
  TPassArgs a = Args();
  a.Quote = [](const std::string& s) { return "<" + s + ">"; };
  AlterIndices(a);
  EXPECT_EQ(Script().at(1), "ALTER INDEX <CACHE> INACTIVE");
}

}  // namespace
