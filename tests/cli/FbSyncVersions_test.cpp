// fbsync with Firebird 5.0 targets: the Debian 3.0 client reaches the private
// 5.0 server over TCP, the script is written for the target's version (words
// 4.0 reserved are quoted), and the run behaves as on 3.0: hazards, the
// column alteration with its row checks, JSON, the server's own copy and the
// exit codes. A local 5.0 file opens with the 5.0 build's client library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "FbSyncProcess.h"
#include "support/fbtest.h"

namespace {

using fbsynctest::Contains;
using fbsynctest::MasterBuilds;
using fbsynctest::MasterBuildsLeft;
using fbsynctest::Result;
using fbsynctest::RunFbSync;
using fbsynctest::RunOptions;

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

// A master script is built by the target's own version: on its 5.0 server
// (beside its database, dropped afterwards, also when a signal stops the
// run), or by the embedded engine of the client library that opens a local
// 5.0 file. A script of 5.0 objects then converges; so does a 3.0 script
// whose defaults 5.0 stores otherwise (an identity's and a sequence's
// start). Against a 3.0 target the build names the line 3.0 cannot hold.
TEST_F(FbSyncOnFirebird5, MasterScriptIsBuiltOnTheTargetsVersion) {
  UPZ_REQUIRE_VERSION_SERVER(srv, 5);
  enum Target { kServer5, kLocal5, kLocal3 };
  const char* const kObjects5 =
      "create table t (id bigint generated always as identity (start with 10 increment by 5) "
      "primary key, a int128, b decfloat(16), n varchar(10));\n"
      "create index t_n on t (n) where n > '';\n";
  const struct {
    const char* name;
    Target target;
    const char* script;
    int signal;    // sent when the run stops after its first statement (0: none)
    int exitCode;  // of the apply
    const char* error;
  } cases[] = {
      {"5.0 objects", kServer5, kObjects5, 0, 0, ""},
      {"3.0 script", kServer5,
       "create table t (id integer generated by default as identity primary key);\n"
       "create table u (id integer generated by default as identity (start with 100));\n"
       "create sequence g;\ncreate sequence h start with 7 increment by 3;\n",
       0, 0, ""},
      {"stopped by SIGTERM", kServer5, kObjects5, SIGTERM, 128 + SIGTERM, "Stopped by SIGTERM"},
      {"local 5.0 file", kLocal5, kObjects5, 0, 0, ""},
      {"3.0 target", kLocal3, kObjects5, 0, 1, "master.sql, line 1: the script does not build:"},
  };
  const std::vector<std::string> login = {"ISC_USER=" + srv.user, "ISC_PASSWORD=" + srv.password};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fbtest::TempDir dir;
    const std::string script = dir.file("master.sql");
    std::ofstream(script) << c.script;
    fbtest::ServerDatabase server5(srv, "UTF8");
    fbtest::TempDatabase local3("UTF8", 3, "target.fdb");
    std::string target = server5.name();
    RunOptions o;
    o.env = login;
    if (c.target == kServer5) {
      ASSERT_TRUE(server5.RunScript("create table x (a integer);"));
    } else if (c.target == kLocal5) {
      target = dir.file("target5.fdb");
      const fbtest::IsqlResult made = fbtest::RunVersionIsql(
          srv, "", "create database '" + target + "' user 'SYSDBA';\ncreate table x (a integer);");
      ASSERT_EQ(made.exitCode, 0) << made.output;
      o.env = fbtest::VersionClientEnv(srv);
      o.env.insert(o.env.end(), {"ISC_USER=SYSDBA", "ASAN_OPTIONS=detect_leaks=0"});
    } else {
      target = local3.path();
    }
    if (c.signal) {
      o.env.push_back("FBSYNC_TEST_STOP_AFTER=1");
      o.signalWhenStopped = c.signal;
    }
    const std::set<std::string> before = MasterBuilds(srv.dataDir);
    const Result r = RunFbSync({"apply", script, target}, o);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.All();
    EXPECT_TRUE(Contains(r.err, c.error)) << r.err;
    EXPECT_EQ(MasterBuildsLeft(srv.dataDir, before), std::set<std::string>{})
        << "a temporary database was left behind";
    if (c.target == kLocal3) {
      EXPECT_TRUE(Contains(r.err, "The target's server (Firebird 3.0) cannot hold this statement"))
          << r.err;
      continue;
    }
    // A stopped run is run again to its end.
    std::erase(o.env, "FBSYNC_TEST_STOP_AFTER=1");
    o.signalWhenStopped = 0;
    if (c.signal) {
      EXPECT_EQ(RunFbSync({"apply", script, target}, o).exitCode, 0);
    }
    const Result again = RunFbSync({"diff", script, target}, o);
    EXPECT_EQ(again.exitCode, 0) << again.All();
  }
}

// The dump of a 5.0 server's database is written as that server takes it
// (against an empty database made there, and dropped): its types and starts
// as they are, nothing refused.
TEST_F(FbSyncOnFirebird5, DumpIsWrittenForTheDatabasesServer) {
  UPZ_REQUIRE_VERSION_SERVER(srv, 5);
  fbtest::ServerDatabase source(srv, "UTF8");
  ASSERT_TRUE(source.RunScript("create table t (a int128);\ncreate sequence g start with 5;"));
  fbtest::TempDir dir;
  const std::set<std::string> before = MasterBuilds(srv.dataDir);
  const Result r = RunFbSync({"dump", source.name(), dir.file("dump")},
                             {"ISC_USER=" + srv.user, "ISC_PASSWORD=" + srv.password});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_EQ(MasterBuildsLeft(srv.dataDir, before), std::set<std::string>{});
  std::string all;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.file("dump")))
    if (e.is_regular_file()) all += fbsynctest::Slurp(e.path().string());
  EXPECT_TRUE(Contains(all, "A INT128")) << all;
  EXPECT_TRUE(Contains(all, "START WITH 5")) << all;
}

// A login that may read the target but not create a database on its server:
// the error names the server and the path where the master was to be built.
TEST_F(FbSyncOnFirebird5, MasterBuildThatTheServerRefusesNamesWhere) {
  UPZ_REQUIRE_VERSION_SERVER(srv, 5);
  fbtest::ServerDatabase target(srv, "UTF8");
  const std::string user = "V45_READER_" + std::to_string(::getpid());
  ASSERT_TRUE(target.RunScript("create user " + user + " password 'reader';"));
  fbtest::TempDir dir;
  const std::string script = dir.file("master.sql");
  std::ofstream(script) << "create table t (a int128);\n";
  const Result r =
      RunFbSync({"diff", script, target.name()}, {"ISC_USER=" + user, "ISC_PASSWORD=reader"});
  EXPECT_TRUE(target.RunScript("drop user " + user + ";"));
  EXPECT_EQ(r.exitCode, 1) << r.All();
  const std::string server = target.name().substr(0, target.name().find(':'));
  EXPECT_TRUE(Contains(r.err, "cannot be created on the server " + server + " at \"" + srv.dataDir +
                                  "/fbsync-master-"))
      << r.err;
}

}  // namespace
