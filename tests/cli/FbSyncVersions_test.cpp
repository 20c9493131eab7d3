// fbsync with Firebird 5.0 targets: the Debian 3.0 client reaches the private
// 5.0 server over TCP, the script is written for the target's version (words
// 4.0 reserved are quoted), and the run behaves as on 3.0: hazards, the
// column alteration with its row checks, JSON, the server's own copy and the
// exit codes. A local 5.0 file opens with the 5.0 build's client library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FbSyncProcess.h"
#include "support/fbtest.h"

namespace {

using fbsynctest::Contains;
using fbsynctest::Result;
using fbsynctest::RunFbSync;

struct ApplyCase {
  const char* name;
  bool master3;  // the master on the embedded 3.0 engine, else on the 5.0 server
  const char* master;
  const char* target;  // on the 5.0 server
  std::vector<std::string> options;
  int exitCode;
  const char* output;  // a part of standard output
  const char* rows;    // a query whose rows the run keeps ("": none)
  int secondExit;      // of a second "diff" after the apply
};

class FbSyncOnFirebird5 : public ::testing::Test {
 protected:
  fbtest::NoEnvCredentials noEnv_;
};

std::string Query(const fbtest::ServerInfo& srv, const std::string& db, const std::string& sql) {
  // One value a line, as wide as the value (a widened column pads no wider).
  const fbtest::IsqlResult r = fbtest::RunVersionIsql(srv, db, "set list on;\n" + sql);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return r.output;
}

TEST_F(FbSyncOnFirebird5, ApplyBehavesAsOnFirebird3) {
  UPZ_REQUIRE_VERSION_SERVER(srv, 5);
  const ApplyCase cases[] = {
      // Names that 4.0 reserved are plain names to 3.0 and quoted for 5.0.
      // (Only the tables: what else a 3.0 master and a 5.0 target hold
      // differs by version.)
      {"reserved words",
       true,
       "create table t (id integer, local varchar(5), publication integer, timezone_hour "
       "integer);\ncreate table binary (lateral integer);",
       "create table t (id integer);\ninsert into t values (1);",
       {"--objects", "tables"},
       0,
       "\"LOCAL\"",
       "select id from t;",
       0},
      // The column alteration keeps the rows it checked.
      {"column widened",
       false,
       "create table t (id integer not null primary key, name varchar(40));",
       "create table t (id integer not null primary key, name varchar(10));\n"
       "insert into t values (1, 'Hòa Bình');\ninsert into t values (2, 'Đông Á');",
       {},
       0,
       "T (NAME): alter",
       "select id, name from t order by id;",
       0},
      // A key that the rows would refuse is held by its hazard: exit 4.
      {"key over duplicates",
       false,
       "create table c (id integer not null, code varchar(5) not null, "
       "constraint pk_c primary key (code));",
       "create table c (id integer not null, code varchar(5) not null, "
       "constraint pk_c primary key (id));\ninsert into c values (1, 'A');\n"
       "insert into c values (2, 'A');",
       {},
       4,
       "2 rows hold values of (CODE) that other rows hold too",
       "select id, code from c order by id;",
       2},
      // JSON reports the plan and the exit code.
      {"json",
       false,
       "create table t (id integer, note varchar(20));",
       "create table t (id integer);",
       {"--format", "json"},
       0,
       "\"exitCode\": 0",
       "",
       0},
  };
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    fbtest::TempDatabase master3("UTF8", 3, "master.fdb");
    fbtest::ServerDatabase master5(srv, "UTF8");
    const std::string master = c.master3 ? master3.path() : master5.name();
    fbtest::ServerDatabase target(srv, "UTF8");
    ASSERT_TRUE(c.master3 ? master3.RunScript(c.master) : master5.RunScript(c.master));
    ASSERT_TRUE(target.RunScript(c.target));
    const std::string rowsBefore = *c.rows ? Query(srv, target.name(), c.rows) : "";
    std::vector<std::string> args = {"apply", master, target.name()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::vector<std::string> env = {"ISC_USER=" + srv.user, "ISC_PASSWORD=" + srv.password};
    const Result r = RunFbSync(args, env);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.All();
    EXPECT_TRUE(Contains(r.out, c.output)) << r.out;
    EXPECT_FALSE(Contains(r.All(), srv.password));
    std::vector<std::string> diff = {"diff", master, target.name()};
    if (c.master3) diff.insert(diff.end(), {"--objects", "tables"});
    const Result second = RunFbSync(diff, env);
    EXPECT_EQ(second.exitCode, c.secondExit) << second.All();
    if (*c.rows) {
      EXPECT_EQ(Query(srv, target.name(), c.rows), rowsBefore);
    }
  }
}

// --server-version 5.0 writes for 5.0 whatever the target is; 3.0 does not
// quote what 3.0 does not reserve.
TEST_F(FbSyncOnFirebird5, ServerVersionOptionDecidesTheQuoting) {
  fbtest::TempDatabase master("UTF8", 3, "master.fdb");
  fbtest::TempDatabase target("UTF8", 3, "target.fdb");
  ASSERT_TRUE(master.RunScript("create table t (id integer, local integer);"));
  ASSERT_TRUE(target.RunScript("create table t (id integer);"));
  const struct {
    const char* version;
    const char* column;
  } rows[] = {{"5.0", "ADD \"LOCAL\" INTEGER"},
              {"4.0", "ADD \"LOCAL\" INTEGER"},
              {"3.0", "ADD LOCAL INTEGER"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.version);
    const Result r =
        RunFbSync({"diff", master.path(), target.path(), "--server-version", row.version});
    EXPECT_EQ(r.exitCode, 2) << r.All();
    EXPECT_TRUE(Contains(r.out, row.column)) << r.out;
  }
}

// --backup of a target on a 5.0 server: the server writes the copy itself.
TEST_F(FbSyncOnFirebird5, BackupIsWrittenByTheServer) {
  UPZ_REQUIRE_VERSION_SERVER(srv, 5);
  fbtest::ServerDatabase master(srv, "UTF8");
  fbtest::ServerDatabase target(srv, "UTF8");
  ASSERT_TRUE(master.RunScript("create table t (id integer, note varchar(20));"));
  ASSERT_TRUE(target.RunScript("create table t (id integer);\ninsert into t values (7);"));
  const std::string copy = srv.dataDir + "/fbsync-backup-" + std::to_string(::getpid()) + ".fbk";
  const Result r = RunFbSync({"apply", master.name(), target.name(), "--backup", copy},
                             {"ISC_USER=" + srv.user, "ISC_PASSWORD=" + srv.password});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_TRUE(Contains(r.out, "written to " + copy + " on its server")) << r.out;
  EXPECT_GT(std::filesystem::file_size(copy), 0u);
  std::error_code ec;
  std::filesystem::remove(copy, ec);
}

// Local 5.0 files: with the 5.0 build's client library (FIREBIRD and
// LD_LIBRARY_PATH of its root) fbsync opens them in its own process; without
// it, the error says what to do.
TEST_F(FbSyncOnFirebird5, LocalFilesNeedTheClientLibraryOfTheirVersion) {
  UPZ_REQUIRE_VERSION_SERVER(srv, 5);
  fbtest::TempDir dir;
  const std::string master = dir.file("master5.fdb"), target = dir.file("target5.fdb");
  for (const auto& [file, sql] :
       {std::pair{master, "create table t (id integer, \"LOCAL\" integer);"},
        std::pair{target, "create table t (id integer);"}}) {
    const fbtest::IsqlResult made =
        fbtest::RunVersionIsql(srv, "", "create database '" + file + "' user 'SYSDBA';\n" + sql);
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }
  const Result without = RunFbSync({"diff", master, target});
  EXPECT_EQ(without.exitCode, 1) << without.All();
  EXPECT_TRUE(Contains(without.err, "has on-disk structure (ODS) 13.1")) << without.err;

  std::vector<std::string> env = fbtest::VersionClientEnv(srv);
  env.push_back("ISC_USER=SYSDBA");
  // The 5.0 build links its own C++ runtime, whose exception pool, taken once
  // at load, the leak check of a sanitizer build would report.
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  const Result diff = RunFbSync({"diff", master, target}, env);
  EXPECT_EQ(diff.exitCode, 2) << diff.All();
  EXPECT_TRUE(Contains(diff.out, "ADD \"LOCAL\" INTEGER")) << diff.out;
  const Result apply = RunFbSync({"apply", master, target}, env);
  EXPECT_EQ(apply.exitCode, 0) << apply.All();
  EXPECT_EQ(RunFbSync({"diff", master, target}, env).exitCode, 0);
}

}  // namespace
