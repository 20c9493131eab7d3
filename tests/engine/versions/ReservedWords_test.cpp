// The words a later Firebird reserves, measured on its server: each word of
// kIBReservedSince is refused as a bare name by the servers of its version
// and later and taken by the embedded 3.0 engine, and quoted it is a name
// everywhere; every word the 5.0 server lists as reserved (RDB$KEYWORDS)
// that 3.0 takes as a name is in that table, but for the names of built-in
// functions (RDB$GET_CONTEXT, ...), which a body of 3.0 calls, not names.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/model/dbcKeywords.h"
#include "platform/FbAccess.h"
#include "support/fbtest.h"

namespace {

// The database takes aName as the name of a new table: the statement is
// prepared only, nothing is made.
bool TakesAsName(TFbDatabase& aCn, TFbTransaction& aTr, const std::string& aName) {
  TFbStatement s;
  s.SetDatabase(&aCn);
  s.SetTransaction(&aTr);
  s.SetSQLText("create table " + aName + " (i integer)");
  try {
    s.Prepare();
    return true;
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Token unknown"), std::string::npos) << e.what();
    return false;
  }
}

// An attachment to a local file with the embedded 3.0 engine.
struct Firebird3 {
  Firebird3() {
    db.Configure(cn);
    cn.Open();
    tr.SetDefaultDatabase(&cn);
    tr.StartTransaction();
  }
  fbtest::TempDatabase db;
  TFbDatabase cn;
  TFbTransaction tr;
};

class ReservedWords : public ::testing::TestWithParam<int> {
 protected:
  fbtest::NoEnvCredentials noEnvCredentials_;
};

TEST_P(ReservedWords, TheTableHoldsWhatTheServerRefusesAsAName) {
  const int major = GetParam();
  UPZ_REQUIRE_VERSION_SERVER(srv, major);
  fbtest::ServerDatabase db(srv);
  fbtest::ServerQuery s(db);
  Firebird3 fb3;
  for (const TIBReservedSince& r : kIBReservedSince) {
    const std::string word(r.Word);
    SCOPED_TRACE(word);
    EXPECT_TRUE(TakesAsName(fb3.cn, fb3.tr, word));
    EXPECT_EQ(TakesAsName(s.cn, s.tr, word), r.Major > major);
    EXPECT_TRUE(TakesAsName(s.cn, s.tr, "\"" + word + "\""));
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, ReservedWords, ::testing::Values(4, 5),
                         [](const auto& info) { return "Firebird" + std::to_string(info.param); });

// RDB$KEYWORDS came with Firebird 5.0. It also lists COMMENT and SCHEMA as
// reserved, which 5.0.4 takes as names all the same.
TEST(ReservedWords5, EveryWordTheServerRefusesAndFirebird3TakesIsInTheTable) {
  fbtest::NoEnvCredentials noEnvCredentials;
  UPZ_REQUIRE_VERSION_SERVER(srv, 5);
  fbtest::ServerDatabase db(srv);
  fbtest::ServerQuery s(db);
  s.q.SetSQLText(
      "select trim(rdb$keyword_name) from rdb$keywords where rdb$keyword_reserved order by 1");
  std::vector<std::string> reserved;
  for (s.q.Open(); !s.q.Eof(); s.q.Next()) reserved.push_back(s.q.Fields(0).AsString());
  s.q.Close();
  ASSERT_GT(reserved.size(), 200u);
  std::set<std::string> table;
  for (const TIBReservedSince& r : kIBReservedSince) table.emplace(r.Word);
  Firebird3 fb3;
  std::set<std::string> newer;
  for (const std::string& w : reserved)
    if (!w.starts_with("RDB$") && TakesAsName(fb3.cn, fb3.tr, w) && !TakesAsName(s.cn, s.tr, w))
      newer.insert(w);
  EXPECT_EQ(newer, table);
}

}  // namespace
