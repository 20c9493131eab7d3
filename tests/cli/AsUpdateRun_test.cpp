// fbsync --as-update-run: the comparison the updater's run makes, where it
// differs from fbsync's own defaults (what the demo's second comparison and a
// user who asks "what would a run still change?" rely on).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FbSyncProcess.h"
#include "support/fbtest.h"

namespace {

using fbsynctest::Contains;
using fbsynctest::Result;
using fbsynctest::RunFbSync;

struct RunCase {
  const char* name;
  const char* master;
  const char* target;
  // A statement fbsync's defaults write that the run does not, or the other
  // way round (empty: none).
  const char* onlyByDefault;
  const char* onlyAsRun;
};

TEST(FbSyncAsUpdateRun, ChangesWhatTheRunChangesAndNothingElse) {
  const RunCase cases[] = {
      // The run leaves columns where they are.
      {"column positions", "create table t (a integer, b integer);",
       "create table t (b integer, a integer);", "ALTER COLUMN", ""},
      // The run does not compare descriptions.
      {"descriptions", "create table t (a integer);\ncomment on table t is 'customers';",
       "create table t (a integer);", "COMMENT ON TABLE", ""},
      // The run drops a table the reference lacks with its rows.
      {"table with rows", "create table t (a integer);",
       "create table t (a integer);\ncreate table old_t (a integer);\n"
       "insert into old_t values (1);\ncommit;",
       "", "DROP TABLE OLD_T"},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    fbtest::TempDatabase master("UTF8", 3, "master.fdb");
    fbtest::TempDatabase target("UTF8", 3, "target.fdb");
    ASSERT_TRUE(master.RunScript(c.master));
    ASSERT_TRUE(target.RunScript(c.target));
    const Result byDefault = RunFbSync({"diff", master.path(), target.path()});
    const Result asRun = RunFbSync({"diff", "--as-update-run", master.path(), target.path()});
    if (*c.onlyByDefault) {
      EXPECT_EQ(byDefault.exitCode, 2) << byDefault.All();
      EXPECT_TRUE(Contains(byDefault.out, c.onlyByDefault)) << byDefault.out;
      // Nothing else differs: the run would leave the database as it is.
      EXPECT_EQ(asRun.exitCode, 0) << asRun.All();
      EXPECT_FALSE(Contains(asRun.out, c.onlyByDefault)) << asRun.out;
    }
    if (*c.onlyAsRun) {
      EXPECT_FALSE(Contains(byDefault.out, c.onlyAsRun)) << byDefault.out;
      EXPECT_EQ(asRun.exitCode, 2) << asRun.All();
      EXPECT_TRUE(Contains(asRun.out, c.onlyAsRun)) << asRun.out;
    }
  }
}

TEST(FbSyncAsUpdateRun, RefusesTheOptionsItSetsItself) {
  const std::vector<std::vector<std::string>> clashes = {
      {"--objects", "tables"},     {"--positions"}, {"--ignore-positions"}, {"--allow-data-loss"},
      {"--server-version", "3.0"},
  };
  for (const std::vector<std::string>& clash : clashes) {
    std::vector<std::string> args = {"diff", "--as-update-run", "m.fdb", "t.fdb"};
    args.insert(args.end(), clash.begin(), clash.end());
    const Result r = RunFbSync(args);
    EXPECT_EQ(r.exitCode, 1) << clash[0] << ": " << r.All();
    EXPECT_TRUE(Contains(r.err, clash[0] + " excludes --as-update-run")) << r.err;
  }
}

}  // namespace
