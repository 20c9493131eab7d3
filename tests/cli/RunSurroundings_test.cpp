// fbsync against what surrounds its run rather than its databases: a reader
// of its output that has gone away, a folder of script copies with links
// planted in it, a worker's variables left in the environment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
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
using fbsynctest::Slurp;

const char* kTwoTables =
    "create table customer (id integer not null primary key, name varchar(40));\n"
    "create table invoice (id integer not null primary key, customer_id integer);\n";

// Runs fbsync with its standard output on a pipe whose reader has already
// gone: every write to it fails (EPIPE, or SIGPIPE when not ignored).
RunOptions ClosedOutput(std::vector<std::string> env) {
  RunOptions o;
  o.env = std::move(env);
  o.prefix = {"perl", "-e",
              "pipe(my $r, my $w) or die; close $r; open(STDOUT, '>&', $w) or die; "
              "close $w; exec {$ARGV[0]} @ARGV or die"};
  return o;
}

// A closed standard output is an error like any other: exit 1 with the
// reason, and what the run made for itself (a master built on the target's
// server) is taken away.
TEST(FbSyncSurroundings, ClosedOutputIsAnErrorAndTheRunCleansUp) {
  fbtest::NoEnvCredentials noEnv;
  fbtest::TempDir dir;
  const std::string script = dir.file("master.sql");
  std::ofstream(script) << kTwoTables;
  fbtest::TempDatabase local("UTF8", 3, "target.fdb");
  ASSERT_TRUE(local.RunScript("create table customer (id integer not null primary key);"));
  const auto srv5 = fbtest::VersionServer(5);
  const struct {
    const char* name;
    bool onServer;  // the target on the private 5.0 server, where the master is built
    std::vector<std::string> args;  // "@M" the master script, "@T" the target
  } cases[] = {
      {"diff", false, {"diff", "@M", "@T"}},
      {"apply --dry-run", false, {"apply", "@M", "@T", "--dry-run"}},
      {"diff --format json", false, {"diff", "@M", "@T", "--format", "json"}},
      {"diff, target on a 5.0 server", true, {"diff", "@M", "@T"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<fbtest::ServerDatabase> server;
    std::vector<std::string> env;
    std::string target = local.path();
    if (c.onServer) {
      if (!srv5) {
        if (fbtest::CiRun()) ADD_FAILURE() << fbtest::NoVersionServerHint(5);
        continue;
      }
      server.emplace(*srv5, "UTF8");
      ASSERT_TRUE(server->RunScript("create table customer (id integer not null primary key);"));
      target = server->name();
      env = {"ISC_USER=" + srv5->user, "ISC_PASSWORD=" + srv5->password};
    }
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "@M" ? script : a == "@T" ? target : a);
    const std::set<std::string> before =
        c.onServer ? MasterBuilds(srv5->dataDir) : std::set<std::string>{};
    const Result r = RunFbSync(args, ClosedOutput(env));
    EXPECT_EQ(r.exitCode, 1) << r.All();
    EXPECT_TRUE(Contains(r.err, "writing to standard output failed")) << r.err;
    if (c.onServer) {
      EXPECT_EQ(MasterBuildsLeft(srv5->dataDir, before), std::set<std::string>{})
          << "the master built on the server was left";
    }
  }
}

// The comparison's script copies (UPZ_SCRIPT_COPY_DIR) are new files: a
// symbolic link planted at a copy's name, to a file or to nowhere, is not
// written through, and nothing is made at its target.
TEST(FbSyncSurroundings, ScriptCopiesAreNeverWrittenThroughAPlantedLink) {
  fbtest::TempDir dir;
  fbtest::TempDatabase master("UTF8", 3, "master.fdb");
  fbtest::TempDatabase target("UTF8", 3, "target.fdb");
  ASSERT_TRUE(master.RunScript(kTwoTables));
  const std::string copies = dir.file("copies");
  std::filesystem::create_directories(copies);
  const std::string victim = dir.file("someone-elses.txt");
  std::ofstream(victim) << "not the script's\n";
  const std::string nowhere = dir.file("made-through-a-link.sql");
  RunOptions o;
  o.env = {"UPZ_SCRIPT_COPY_DIR=" + copies};
  // The names fbsync gives its copies, <pid>-<n>.sql, planted by the shell
  // that then becomes fbsync (same process id): odd ones lead to a file,
  // even ones to a name where nothing is.
  o.prefix = {"sh", "-c",
              "for n in 1 2 3 4 5 6 7 8; do if [ $((n % 2)) = 1 ]; then t=\"$V\"; else t=\"$N\"; "
              "fi; ln -s \"$t\" \"$D/$$-$n.sql\"; done; exec \"$@\"",
              "sh"};
  o.env.push_back("V=" + victim);
  o.env.push_back("N=" + nowhere);
  o.env.push_back("D=" + copies);
  const Result r = RunFbSync({"diff", master.path(), target.path(), "--full-log"}, o);
  EXPECT_EQ(r.exitCode, 2) << r.All();
  EXPECT_TRUE(Contains(r.out, "CREATE TABLE CUSTOMER")) << r.out;
  EXPECT_EQ(Slurp(victim), "not the script's\n");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(nowhere)));
  EXPECT_TRUE(Contains(r.err, "The script copy could not be written to " + copies + "/")) << r.err;
  // Without links in the way the copy is written.
  fbtest::TempDir clean;
  const Result plain = RunFbSync({"diff", master.path(), target.path()},
                                 std::vector<std::string>{"UPZ_SCRIPT_COPY_DIR=" + clean.path()});
  EXPECT_EQ(plain.exitCode, 2) << plain.All();
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(clean.path())) {
    ++files;
    EXPECT_TRUE(Contains(Slurp(e.path().string()), "CREATE TABLE CUSTOMER"));
  }
  EXPECT_GE(files, 1u);
}

// A worker's variables in the environment of a run that no run started (left
// in a shell, typed by hand, guessed) make no worker: the run compares what
// its command line names, whatever the variables say.
TEST(FbSyncSurroundings, WorkerVariablesDoNotMakeAWorker) {
  fbtest::TempDatabase master("UTF8", 3, "master.fdb");
  fbtest::TempDatabase other("UTF8", 3, "other.fdb");
  fbtest::TempDatabase target("UTF8", 3, "target.fdb");
  ASSERT_TRUE(master.RunScript(kTwoTables));
  // The other database is what the target is: compared with it, nothing differs.
  const std::string pid = std::to_string(::getpid());
  const std::vector<std::string> worker = {"FBSYNC_WORKER=0",
                                           "FBSYNC_WORKER_MASTER=" + other.path()};
  const struct {
    const char* name;
    std::vector<std::string> more;
  } cases[] = {
      {"index and master", {}},
      {"and the real parent's id", {"FBSYNC_WORKER_PARENT=" + pid}},
      {"and a counts fd",
       {"FBSYNC_WORKER_PARENT=" + pid, "FBSYNC_WORKER_COUNTS_FD=3",
        "FBSYNC_WORKER_TOKEN=0123456789abcdef0123456789abcdef"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = worker;
    env.insert(env.end(), c.more.begin(), c.more.end());
    const Result r = RunFbSync({"diff", master.path(), target.path()}, env);
    EXPECT_EQ(r.exitCode, 2) << r.All();
    EXPECT_TRUE(Contains(r.out, "CREATE TABLE CUSTOMER")) << r.out;
  }
}

}  // namespace
