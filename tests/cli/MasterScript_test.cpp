// What a script given as MASTER may hold: what defines a schema is built,
// whatever else is refused with its line before anything is built, and
// nothing outside the script's own temporary database is touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "FbSyncProcess.h"
#include "support/fbtest.h"
#include "support/zemdb.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using fbsynctest::Contains;
using fbsynctest::Result;
using fbsynctest::RunFbSync;
using fbsynctest::Slurp;

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string Source(const std::string& relative) {
  const char* root = std::getenv("UPZ_SOURCE_DIR");
  return std::string(root ? root : ".") + "/" + relative;
}

// Replaces every "@DIR@" by dir and every "@TARGET@" by target.
std::string Filled(std::string text, const std::string& dir, const std::string& target) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"@DIR@", dir},
                                   std::pair<std::string, std::string>{"@TARGET@", target}})
    for (size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), value);
  return text;
}

struct Refused {
  const char* name;
  const char* statement;  // after line 1 and 2, which are fine; @DIR@ and @TARGET@ filled in
  int line;               // the line named
  const char* message;    // a part of the reason
};

class MasterScript : public ::testing::Test {
 protected:
  void SetUp() override {
    script = dir.file("schema.sql");
    ASSERT_TRUE(target.RunScript("CREATE TABLE T (ID INTEGER);\nINSERT INTO T VALUES (1);\n"));
  }
  // Every file the test folder holds, the script and the target's aside.
  std::vector<std::string> StrayFiles() const {
    std::vector<std::string> r;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      if (e.path() != script && e.path() != target.path() && e.path() != input)
        r.push_back(e.path().string());
    return r;
  }
  fbtest::TempDir dir;
  std::string script;
  std::string input = dir.file("other.sql");
  fbtest::TempDatabase target{"UTF8", 3, "target.fdb"};
};

// Each statement is refused before anything is built: none of them runs a
// program, writes or reads a file, touches the target or ends the script early.
TEST_F(MasterScript, WhatIsNoSchemaIsRefusedWithItsLineAndNothingRuns) {
  const Refused cases[] = {
      {"isql COPY runs a shell", "COPY T T2 $(touch @DIR@/copied);", 3,
       "COPY is a command of isql"},
      {"SHELL", "SHELL touch @DIR@/shell;", 3, "SHELL"},
      {"OUTPUT abbreviated", "OUTP @DIR@/out.txt;", 3, "OUTP is a command of isql"},
      {"OUTPUT", "OUTPUT @DIR@/out.txt;", 3, "OUTPUT"},
      {"BLOBDUMP", "BLOBDUMP 1:1 @DIR@/blob.bin;", 3, "BLOBDUMP"},
      {"INPUT", "INPUT @DIR@/other.sql;", 3, "INPUT"},
      {"EDIT", "EDIT @DIR@/edited.sql;", 3, "EDIT"},
      {"QUIT drops the rest", "QUIT;\nCREATE TABLE U (ID INTEGER);", 3, "QUIT"},
      {"EXIT", "EXIT;", 3, "EXIT"},
      {"INSERT", "INSERT INTO T VALUES (2);", 3, "change rows"},
      {"UPDATE", "UPDATE T SET ID = 2;", 3, "change rows"},
      {"DELETE", "DELETE FROM T;", 3, "change rows"},
      {"SELECT", "SELECT * FROM T;", 3, "reads rows"},
      {"EXECUTE BLOCK on the target",
       "SET TERM ^ ;\nEXECUTE BLOCK AS BEGIN\n  EXECUTE STATEMENT 'DELETE FROM T' ON EXTERNAL "
       "'@TARGET@';\nEND^\nSET TERM ; ^",
       4, "EXECUTE BLOCK"},
      {"EXECUTE PROCEDURE", "EXECUTE PROCEDURE P;", 3, "EXECUTE PROCEDURE"},
      {"difference file", "ALTER DATABASE ADD DIFFERENCE FILE '@DIR@/delta';", 3, "ALTER DATABASE"},
      {"backup", "ALTER DATABASE BEGIN BACKUP;", 3, "ALTER DATABASE"},
      {"linger and a file", "ALTER DATABASE SET LINGER TO 5 ADD FILE '@DIR@/second';", 3,
       "ALTER DATABASE"},
      {"shadow", "CREATE SHADOW 1 '@DIR@/shadow.fdb';", 3, "SHADOW"},
      {"blob file", "SET BLOBFILE '@DIR@/blobs.bin';", 3, "BLOBFILE"},
      {"isql setting", "SET LIST ON;", 3, "SET"},
      {"user", "CREATE USER INTRUDER PASSWORD 'x';", 3, "CREATE"},
  };
  // What INPUT would read: a table of its own.
  Write(input, "CREATE TABLE FROM_INPUT (ID INTEGER);\n");
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    Write(script, "CREATE TABLE T (ID INTEGER);\n-- the one statement that is no schema:\n" +
                      Filled(c.statement, dir.path(), target.path()) + "\n");
    Result r = RunFbSync({"apply", script, target.path()});
    EXPECT_EQ(r.exitCode, 1) << r.All();
    EXPECT_TRUE(Contains(r.err, script + ", line " + std::to_string(c.line))) << r.err;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    EXPECT_TRUE(Contains(r.err, "nothing was built")) << r.err;
    EXPECT_EQ(StrayFiles(), std::vector<std::string>{});
    EXPECT_EQ(zemdb::Scalar(target.path(), "select count(*) from T"), "1");
  }
  // Several at once are all named.
  Write(script, "INSERT INTO T VALUES (2);\nCREATE TABLE U (ID INTEGER);\nSHELL ls;\n");
  Result r = RunFbSync({"diff", script, target.path()});
  EXPECT_EQ(r.exitCode, 1) << r.All();
  EXPECT_TRUE(Contains(r.err, "2 statements")) << r.err;
  EXPECT_TRUE(Contains(r.err, script + ", line 1: ")) << r.err;
  EXPECT_TRUE(Contains(r.err, script + ", line 3: ")) << r.err;
}

// The settings a schema script carries are read and build.
TEST_F(MasterScript, SchemaSettingsBuild) {
  const char* cases[] = {
      "ALTER DATABASE SET DEFAULT CHARACTER SET UTF8;\n",
      "ALTER DATABASE SET LINGER TO 30;\nALTER DATABASE DROP LINGER;\n",
      "SET AUTODDL OFF;\nSET NAMES UTF8;\nCOMMIT WORK;\nSET AUTODDL ON;\n",
      "SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN END^\nSET TERM ; ^\n"
      "REVOKE EXECUTE ON PROCEDURE P FROM PUBLIC;\nDROP PROCEDURE P;\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Write(script, std::string("SET SQL DIALECT 3;\nCREATE TABLE T (ID INTEGER);\n") + text);
    Result r = RunFbSync({"diff", script, target.path()});
    EXPECT_EQ(r.exitCode, 0) << r.All();
  }
}

// What isql-fb -x writes of a schema is read as it is, and builds what
// isql-fb builds from it.
TEST_F(MasterScript, WhatIsqlExtractWritesBuildsAsItIs) {
  for (const char* file : {"data/zem_ref.sql", "tests/cases/fb3/every_object/master.sql"}) {
    SCOPED_TRACE(file);
    fbtest::TempDatabase source{"UTF8", 3, "source.fdb"};
    ASSERT_TRUE(source.RunScript(Slurp(Source(file))));
    const std::string extract = dir.file("extract.sql");
    fbtest::IsqlResult x = fbtest::RunFirebirdTool({"isql-fb", "-x", "-ch", "UTF8", source.path()});
    ASSERT_EQ(x.exitCode, 0) << x.output;
    Write(extract, x.output);
    fbtest::TempDatabase built{"UTF8", 3, "built.fdb"};
    ASSERT_TRUE(built.RunScript(Slurp(extract)));
    Result r = RunFbSync({"diff", extract, built.path()});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    fs::remove(extract);
  }
}

// Expressions nested or chained ever deeper take neither the reader nor the
// engine down (200,000 unary minus signs overflow the engine's stack):
// refused with their line before they are read. A script larger than a
// schema's is refused unread.
TEST_F(MasterScript, DeepExpressionsAndHugeScriptsAreRefused) {
  auto times = [](const std::string& part, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += part;
    return r;
  };
  struct Case {
    const char* name;
    std::string text;
    const char* where;
    const char* message;
  };
  const Case cases[] = {
      {"brackets in a check",
       "CREATE TABLE T (ID INTEGER);\nALTER TABLE T ADD CHECK " + times("(", 200000) + "ID > 0" +
           times(")", 200000) + ";\n",
       ", line 2", "brackets nested more than"},
      {"brackets in a view",
       "\n\nCREATE VIEW V AS SELECT " + times("(", 200000) + "1" + times(")", 200000) +
           " AS X FROM RDB$DATABASE;\n",
       ", line 3", "brackets nested more than"},
      {"unclosed brackets", "CREATE TABLE T (ID INTEGER DEFAULT " + times("(", 200000) + "\n",
       ", line 1", "brackets nested more than"},
      {"unary minus", "CREATE TABLE T (ID INTEGER,\n CHECK (ID > " + times("- ", 200000) + "1));\n",
       ", line 2", "more than 2000 operators"},
      {"or chain",
       "CREATE TABLE T (ID INTEGER, CHECK (" + times("ID = 1 OR ", 200000) + "ID = 2));\n",
       ", line 1", "more than 2000 operators"},
      {"sum", "CREATE VIEW V AS SELECT 1" + times(" + 1", 200000) + " AS X FROM RDB$DATABASE;\n",
       ", line 1", "more than 2000 operators"},
      {"case",
       "CREATE TABLE T (ID INTEGER, CHECK (" + times("CASE WHEN ID = 1 THEN ", 200000) + "1" +
           times(" END", 200000) + " = 1));\n",
       ", line 1", "blocks nested more than"},
      {"blocks",
       "SET TERM ^ ;\nCREATE PROCEDURE P AS\n" + times("BEGIN ", 100000) + times("END ", 100000) +
           "^\n",
       ", line 3", "blocks nested more than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(script, c.text);
    Result r = RunFbSync({"diff", script, target.path()});
    EXPECT_EQ(r.exitCode, 1) << r.All().substr(0, 2000);
    EXPECT_TRUE(Contains(r.err, script + c.where)) << r.err.substr(0, 2000);
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err.substr(0, 2000);
  }
  // Deep, but not too deep: built.
  Write(script, "CREATE TABLE T (ID INTEGER);\nALTER TABLE T ADD CHECK (" + times("(", 40) +
                    "ID > " + times("- ", 20) + "1" + times(" + 1", 1500) + times(")", 40) +
                    ");\n");
  Result r = RunFbSync({"diff", script, target.path()});
  EXPECT_EQ(r.exitCode, 2) << r.All().substr(0, 2000);

  // 200 MB (a sparse file: no disk is used).
  ASSERT_EQ(truncate(script.c_str(), 0), 0);
  ASSERT_EQ(truncate(script.c_str(), 200 << 20), 0);
  r = RunFbSync({"diff", script, target.path()});
  EXPECT_EQ(r.exitCode, 1) << r.All();
  EXPECT_TRUE(Contains(r.err, "larger than 16 MB")) << r.err;
}

// The processes whose command line names path.
std::vector<std::string> ProcessesNaming(const std::string& path) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = Slurp(e.path().string() + "/cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    if (Contains(cmdline, path)) r.push_back(pid + ": " + cmdline);
  }
  return r;
}

// A signal while the master is built ends the run at once: nothing goes on
// building it, and its temporary files go.
TEST_F(MasterScript, ASignalWhileBuildingLeavesNothingRunning) {
  std::string text;
  for (int i = 0; i < 10000; ++i)
    text += "CREATE TABLE T" + std::to_string(i) + " (ID INTEGER, NAME VARCHAR(20));\n";
  Write(script, text);
  const std::string tmp = dir.file("tmp");
  for (int sig : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(sig);
    fs::create_directories(tmp);
    const char* exe = std::getenv("FBSYNC");
    std::vector<std::string> args{exe ? exe : "fbsync", "diff", script, target.path()};
    std::vector<std::string> envs{"TMPDIR=" + tmp};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("TMPDIR=", 0) != 0) envs.push_back(*e);
    std::vector<char*> a, e;
    for (auto& x : args) a.push_back(x.data());
    a.push_back(nullptr);
    for (auto& x : envs) e.push_back(x.data());
    e.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    // Once the temporary database has grown, it is being built (the loops
    // are safety limits only).
    auto size = [&tmp]() -> std::uintmax_t {
      for (const auto& d : fs::directory_iterator(tmp))
        if (std::error_code ec; fs::exists(d.path() / "master.fdb", ec)) {
          const std::uintmax_t n = fs::file_size(d.path() / "master.fdb", ec);
          return ec ? 0 : n;
        }
      return 0;
    };
    for (int i = 0; i < 6000 && size() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::uintmax_t created = size();
    EXPECT_GT(created, 0u);
    for (int i = 0; i < 6000 && size() <= created; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(size(), created);
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    for (int i = 0; i < 600 && !fs::is_empty(tmp); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_EQ(ProcessesNaming(tmp), std::vector<std::string>{});
  }
}

}  // namespace
