// One master, several targets, tried the way a careless or hostile user
// would: a target named twice, more jobs than targets on a small $TMPDIR, the
// run killed outright, JSON documents of failed and killed workers, and names
// that hold terminal control characters.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FbSyncProcess.h"
#include "support/fbtest.h"

namespace {

namespace fs = std::filesystem;
using fbsynctest::Contains;
using fbsynctest::Count;
using fbsynctest::Result;
using fbsynctest::RunFbSync;
using fbsynctest::RunOptions;

const char* kGuardSchema =
    "CREATE TABLE CUSTOMER (ID INTEGER NOT NULL, NAME VARCHAR(40));\n"
    "CREATE TABLE INVOICE (ID INTEGER NOT NULL, AMOUNT NUMERIC(15,2));\n"
    "CREATE UNIQUE INDEX UX_INVOICE_ID ON INVOICE (ID);\n";

class Targets : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(master.RunScript(kGuardSchema)); }
  // An empty target database in the test's folder.
  std::string NewTarget(const std::string& name) {
    const std::string p = dir.file(name);
    fs::copy_file(empty.path(), p, fs::copy_options::overwrite_existing);
    return p;
  }
  // diff's exit code for one target: 2 while it differs from the master.
  int DiffExit(const std::string& target, const std::vector<std::string>& env = {}) {
    return RunFbSync({"diff", master.path(), target}, env).exitCode;
  }
  fbtest::NoEnvCredentials noEnv;
  fbtest::TempDir dir;
  fbtest::TempDatabase master{"UTF8", 3, "master.fdb"};
  fbtest::TempDatabase empty{"UTF8", 3, "empty.fdb"};
};

// --- a target named twice ------------------------------------------------------

TEST_F(Targets, OneDatabaseNamedTwiceIsRefusedBeforeAnythingRuns) {
  const std::string t = NewTarget("t.fdb");
  const std::string other = NewTarget("other.fdb");
  const std::string link = dir.file("link.fdb");
  fs::create_symlink(t, link);
  fs::create_directory(dir.file("sub"));
  const std::string relative = fs::relative(t, fs::current_path()).string();
  const std::string dotted = dir.path() + "/sub/../t.fdb";

  struct Case {
    const char* what;
    std::vector<std::string> targets;
  };
  const Case cases[] = {
      {"the same path", {t, other, t}},
      {"a symbolic link", {link, other, t}},
      {"a relative path", {t, relative}},
      {"a path through ..", {dotted, t}},
      {"this machine's server and the file", {t, "LocalHost/3050:" + t}},
      {"a host in other letters, the default port",
       {"DBSRV:/data/zem.fdb", "dbsrv/3050:/data/zem.fdb"}},
      {"a server path through .", {"dbsrv:/data/./zem.fdb", other, "dbsrv:/data/zem.fdb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{"apply", master.path()};
    args.insert(args.end(), c.targets.begin(), c.targets.end());
    args.insert(args.end(), {"--jobs", "2"});
    Result r = RunFbSync(args);
    EXPECT_EQ(r.exitCode, 1) << r.All();
    EXPECT_TRUE(Contains(r.err, "named twice") || Contains(r.err, "are one database")) << r.err;
    EXPECT_TRUE(Contains(r.err, "nothing was run")) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Nothing ran on any of them.
  EXPECT_EQ(DiffExit(t), 2);
  EXPECT_EQ(DiffExit(other), 2);
}

// --- the copies of the master ---------------------------------------------------

// fbsync in a mount namespace of its own, with $TMPDIR a tmpfs of the size given.
RunOptions InSmallTmp(const std::string& tmp, unsigned long kilobytes) {
  RunOptions o;
  o.env = {"TMPDIR=" + tmp};
  o.prefix = {"unshare",
              "-m",
              "sh",
              "-c",
              "mount -t tmpfs -o size=" + std::to_string(kilobytes) +
                  "k fbsync-tmp \"$TMPDIR\" && "
                  "exec \"$@\"",
              "sh"};
  return o;
}

TEST_F(Targets, MasterCopiedOncePerTargetAtOnceAndAShortTmpdirSaysWhatIsMissing) {
  if (std::system("unshare -m true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no mount namespace here (unshare -m needs CAP_SYS_ADMIN)";
  const std::string tmp = dir.file("tmp");
  fs::create_directory(tmp);
  const auto size = fs::file_size(master.path());
  const std::string t1 = NewTarget("t1.fdb"), t2 = NewTarget("t2.fdb");

  // Room for two copies and a half: two targets take two, whatever --jobs says.
  Result r = RunFbSync({"diff", master.path(), t1, t2, "--jobs", "16"},
                       InSmallTmp(tmp, size * 5 / 2 / 1024));
  EXPECT_EQ(r.exitCode, 2) << r.All();
  EXPECT_EQ(Count(r.out, ": exit 2 (differences found)"), 2) << r.All();

  // Room for one and a half: refused before any worker starts, saying what
  // is missing where.
  r = RunFbSync({"apply", master.path(), t1, t2, "--jobs", "2"},
                InSmallTmp(tmp, size * 3 / 2 / 1024));
  EXPECT_EQ(r.exitCode, 1) << r.All();
  EXPECT_TRUE(Contains(r.err, "2 copies of the master")) << r.err;
  EXPECT_TRUE(Contains(r.err, " MB in " + tmp + ", ")) << r.err;
  EXPECT_TRUE(Contains(r.err, " MB free")) << r.err;
  EXPECT_FALSE(Contains(r.All(), "Input/output error")) << r.All();
  EXPECT_EQ(DiffExit(t1), 2);
  EXPECT_EQ(DiffExit(t2), 2);
}

// --- the run killed --------------------------------------------------------------

// The processes whose parent is pid, with their state letter.
std::vector<std::pair<pid_t, char>> ChildrenOf(pid_t pid) {
  std::vector<std::pair<pid_t, char>> r;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream f(e.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long ppid = 0;
    if (rest >> state >> ppid && ppid == pid) r.emplace_back(std::stoi(name), state);
  }
  return r;
}

char StateOf(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

TEST_F(Targets, WorkersEndWithTheirRunKilledOutright) {
  const std::string t1 = NewTarget("t1.fdb"), t2 = NewTarget("t2.fdb");
  // Orphans come to this test program instead of init, so that it sees how
  // they end.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  std::vector<pid_t> workers;
  RunOptions o;
  o.env = {"FBSYNC_TEST_STOP_AFTER=1"};
  o.limitSeconds = 300;
  o.onStarted = [&](int run) {
    // Both workers stand after their first statement: then the run is killed.
    for (int i = 0; i < 6000 && workers.size() < 2; ++i) {
      workers.clear();
      for (auto [pid, state] : ChildrenOf(run))
        if (state == 'T') workers.push_back(pid);
      if (workers.size() < 2) usleep(50 * 1000);
    }
    ::kill(run, SIGKILL);
    for (int i = 0; i < 6000 && StateOf(run) != 'Z'; ++i) usleep(10 * 1000);
    for (pid_t w : workers) ::kill(w, SIGCONT);
  };
  Result r = RunFbSync({"apply", master.path(), t1, t2, "--jobs", "2"}, o);
  EXPECT_EQ(r.exitCode, 128 + SIGKILL) << r.All();
  ASSERT_EQ(workers.size(), 2u) << r.All();
  for (pid_t w : workers) {
    int status = 0;
    pid_t got = 0;
    for (int i = 0; i < 6000 && (got = waitpid(w, &status, WNOHANG)) == 0; ++i) usleep(50 * 1000);
    if (got == 0) {  // still running at the limit
      ::kill(w, SIGKILL);
      waitpid(w, &status, 0);
      ADD_FAILURE() << "worker " << w << " still running";
      continue;
    }
    ASSERT_EQ(got, w);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    EXPECT_EQ(code, 128 + SIGTERM) << "worker " << w;
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  while (waitpid(-1, nullptr, WNOHANG) > 0) {  // the run's other orphans
  }
  // Each stopped after its first statement; the next run finishes the work.
  for (const std::string& t : {t1, t2}) {
    EXPECT_EQ(DiffExit(t), 2) << t;
    EXPECT_EQ(RunFbSync({"apply", master.path(), t}).exitCode, 0) << t;
  }
}

// --- JSON documents ---------------------------------------------------------------

std::vector<nlohmann::json> Documents(const std::string& out) {
  std::vector<nlohmann::json> r;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) r.push_back(nlohmann::json::parse(l, nullptr, false));
  return r;
}

TEST_F(Targets, EachJsonDocumentNamesItsTargetAndWhatHappenedInTheOrderNamed) {
  const std::string missing = dir.file("missing.fdb");
  struct Case {
    const char* what;
    std::vector<std::string> args, env;
    std::vector<std::string> targets;
    std::vector<int> codes;
    std::vector<std::string> outcomes;
  };
  const std::string t1 = NewTarget("t1.fdb"), t2 = NewTarget("t2.fdb"), t3 = NewTarget("t3.fdb");
  const Case cases[] = {
      {"one fails",
       {"diff", master.path(), t1, missing, t2, "--jobs", "2", "--format", "json"},
       {},
       {t1, missing, t2},
       {2, 1, 2},
       {"differences found", "error", "differences found"}},
      {"workers killed",
       {"apply", master.path(), t3, t1, "--format", "json"},
       {"FBSYNC_TEST_KILL_AFTER=1"},
       {t3, t1},
       {128 + SIGKILL, 128 + SIGKILL},
       {"ended by signal 9", "ended by signal 9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = RunFbSync(c.args, c.env);
    const auto docs = Documents(r.out);
    ASSERT_EQ(docs.size(), c.targets.size()) << r.All();
    for (size_t i = 0; i < docs.size(); ++i) {
      SCOPED_TRACE(c.targets[i]);
      ASSERT_TRUE(docs[i].is_object()) << r.out;
      EXPECT_EQ(docs[i].value("target", ""), c.targets[i]) << r.out;
      EXPECT_EQ(docs[i].value("command", ""), c.args[0]) << r.out;
      EXPECT_EQ(docs[i].value("exitCode", -1), c.codes[i]) << r.out;
      EXPECT_EQ(docs[i].value("outcome", ""), c.outcomes[i]) << r.out;
      if (c.codes[i] == 1) {  // why, in the worker's words
        EXPECT_TRUE(docs[i].contains("messages") && !docs[i]["messages"].empty()) << r.out;
      }
      if (c.codes[i] == 2) {
        EXPECT_FALSE(docs[i]["changes"].empty()) << r.out;
      }
    }
  }
}

// --- control characters in names ---------------------------------------------------

// Whether the text holds a byte a terminal obeys (C0 but tab, line feed and
// a carriage return before one, DEL, C1 in UTF-8).
bool HasControls(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

TEST_F(Targets, ControlCharactersInNamesAreEscapedInTextAndExactInJson) {
  const std::string table = "A\x1b[2J\x7f\xc2\x9bZ";
  ASSERT_TRUE(master.RunScript("CREATE TABLE \"" + table + "\" (ID INTEGER);\n"));
  const std::string plain = NewTarget("plain.fdb");
  const std::string odd = NewTarget("odd\x1b]0;owned\x07.fdb");

  // One target: the statement lines, the full log.
  Result r = RunFbSync({"apply", master.path(), plain, "--full-log"});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_FALSE(HasControls(r.out)) << r.out;
  EXPECT_FALSE(HasControls(r.err)) << r.err;
  EXPECT_TRUE(Contains(r.out, "A\\x1b[2J\\x7f\\u009bZ")) << r.out;

  // Several targets: the outcome lines name them escaped (a file name with a
  // control character is not opened); the script stays exact.
  r = RunFbSync({"diff", master.path(), NewTarget("plain2.fdb"), odd, "--jobs", "2"});
  EXPECT_EQ(r.exitCode, 1) << r.All();
  std::istringstream lines(r.out);
  int outcomes = 0;
  for (std::string l; std::getline(lines, l);)
    if (l.rfind("fbsync: ", 0) == 0) {
      ++outcomes;
      EXPECT_FALSE(HasControls(l)) << l;
    }
  EXPECT_EQ(outcomes, 2) << r.out;
  EXPECT_TRUE(Contains(r.out, "odd\\x1b]0;owned\\x07.fdb: exit 1 (error)")) << r.out;
  EXPECT_EQ(Count(r.out, "CREATE TABLE \"" + table + "\""), 1) << r.out;
  EXPECT_FALSE(HasControls(r.err)) << r.err;

  // JSON keeps the name as it is.
  r = RunFbSync({"diff", master.path(), NewTarget("plain3.fdb"), "--format", "json"});
  EXPECT_EQ(r.exitCode, 2) << r.All();
  const auto doc = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(doc.is_object()) << r.out;
  bool found = false;
  for (const auto& c : doc["changes"]) found = found || c.value("name", "") == table;
  EXPECT_TRUE(found) << r.out;
}

}  // namespace
