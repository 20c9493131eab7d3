// The catalogue check behind "matches": what its rules leave out (IBE$
// objects, kinds and options not compared) is listed as left out by rule,
// by diff on standard error and by apply after its run and in JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "FbSyncProcess.h"
#include "support/fbtest.h"

namespace {

using fbsynctest::Contains;
using fbsynctest::Result;
using fbsynctest::RunFbSync;

TEST(CatalogueCheck, WhatTheRulesLeaveOutIsListedAsSuch) {
  fbtest::TempDatabase master{"UTF8", 3, "master.fdb"};
  fbtest::TempDatabase target{"UTF8", 3, "target.fdb"};
  ASSERT_TRUE(
      master.RunScript("create table t (c integer, constraint ck check (c > 0));\n"
                       "create table ibe$log (x integer);\n"));
  ASSERT_TRUE(target.RunScript("create table t (c integer, constraint ck check (C>0));\n"));
  const std::string left =
      "left out by rule: TABLE IBE$LOG: only in the master (names starting IBE$)";

  Result r = RunFbSync({"apply", master.path(), target.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_TRUE(Contains(r.out, "The target now matches the master.")) << r.out;
  EXPECT_TRUE(Contains(r.out, "  " + left)) << r.out;

  r = RunFbSync({"diff", master.path(), target.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_TRUE(Contains(r.err, "fbsync: " + left)) << r.err;

  r = RunFbSync({"apply", master.path(), target.path(), "--format", "json"});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << r.out;
  EXPECT_TRUE(j["catalogue"]["differs"].empty()) << r.out;
  EXPECT_EQ(j["catalogue"]["leftOutByRule"][0],
            "TABLE IBE$LOG: only in the master (names starting IBE$)")
      << r.out;
}

// A kind the run does not compare: its differences are left out by rule,
// and the target is not said to differ for them.
TEST(CatalogueCheck, KindsNotComparedAreLeftOutByRule) {
  fbtest::TempDatabase master{"UTF8", 3, "master.fdb"};
  fbtest::TempDatabase target{"UTF8", 3, "target.fdb"};
  ASSERT_TRUE(master.RunScript("create table t (c integer);\ncreate exception e 'new';\n"));
  ASSERT_TRUE(target.RunScript("create table t (c integer);\ncreate exception e 'old';\n"));
  Result r = RunFbSync({"diff", master.path(), target.path(), "--objects", "tables"});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_TRUE(Contains(r.err,
                       "fbsync: left out by rule: EXCEPTION E: message: new vs old (its "
                       "kind is not compared)"))
      << r.err;
}

}  // namespace
