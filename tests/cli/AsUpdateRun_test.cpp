// fbsync --as-update-run: the comparison the updater's run makes, where it
// differs from fbsync's own defaults (what the demo's second comparison and a
// user who asks "what would a run still change?" rely on).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FbSyncProcess.h"
#include "support/fbtest.h"
#include "support/upzInstall.h"
#include "support/zemdb.h"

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

// The accounting database of a customer whose database's default set is
// WIN1258, built from the customer's script over a UTF8 attachment: its
// comments, messages and bodies hold precomposed Vietnamese letters (ế, ổ)
// that WIN1258 cannot write (the script's rows in such letters do not go
// in: the columns are WIN1258). fbsync reads it as the run does, before and
// after an update run (which attaches in WIN1258, the database's set), and
// its dump, kept by the DBA as the schema last shipped, reads back as a
// master with nothing to change and serves as the base of a three-way
// comparison after the run.
TEST(FbSyncAsUpdateRun, ReadsAWin1258AccountingDatabase) {
  fbtest::TempDatabase built("WIN1258", 3, "zem.fdb");
  const char* src = std::getenv("UPZ_SOURCE_DIR");
  const std::string script = std::string(src ? src : ".") + "/data/zem_old.sql";
  const fbtest::IsqlResult isql = fbtest::RunFirebirdTool(
      {"isql-fb", "-q", "-user", "SYSDBA", "-ch", "UTF8", "-i", script, built.path()});
  ASSERT_TRUE(Contains(isql.output, "Cannot transliterate")) << "the rows are expected to fail";

  upztest::TUpdaterLock lock;
  upztest::TInstallation app;
  upztest::TTempDir tmp;
  const std::string target = app / "DATA/ZEM.FDB";
  std::filesystem::create_directories(app / "DATA");
  std::filesystem::copy_file(built.path(), target);
  fbtest::TempDir dir;
  const std::string ref = dir.file("ref.fdb");
  zemdb::CopyVersion("ref", ref);

  const Result asRun = RunFbSync({"diff", "--as-update-run", ref, target});
  EXPECT_EQ(asRun.exitCode, 2) << asRun.All();
  const Result plain = RunFbSync({"diff", ref, target});
  EXPECT_EQ(plain.exitCode, 2) << plain.All();
  const std::string schema = app / "DATA/schema";
  const Result dumped = RunFbSync({"dump", target, schema});
  ASSERT_EQ(dumped.exitCode, 0) << dumped.All();
  const Result back = RunFbSync({"diff", schema, target});
  EXPECT_EQ(back.exitCode, 0) << back.All();

  upztest::WriteFile(app / "ZEM10.EXE", "#!/bin/sh\nexit 0\n", 0755);
  const upztest::TRunResult run = app.Run({}, {"TMPDIR=" + tmp.Path()});
  ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;

  const Result after = RunFbSync({"diff", "--as-update-run", ref, target});
  EXPECT_NE(after.exitCode, 1) << after.All();
  const Result based = RunFbSync({"diff", "--base", schema, ref, target});
  EXPECT_TRUE(based.exitCode == 0 || based.exitCode == 2) << based.All();
}

}  // namespace
