#include "platform/Process.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/upzInstall.h"

using namespace upztest;
namespace fs = std::filesystem;

namespace {

// Names unique to this test process, so that no other process on the machine
// can match them. The short one fits the 15 characters of a command name.
std::string ShortName() {
  return "K" + std::to_string(getpid()) + ".EXE";
}
std::string LongName() {
  return "K" + std::to_string(getpid()) + "-LONGER-NAME.EXE";
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A copy of /bin/sleep under the given file name in its own folder.
std::string SleepCopy(const TTempDir& dir, const std::string& folder, const std::string& name) {
  const std::string path = dir / (folder + "/" + name);
  fs::create_directories(dir / folder);
  fs::copy_file("/bin/sleep", path);
  chmod(path.c_str(), 0755);
  return path;
}

// Waits until the process shows its final name (after exec) in /proc.
void WaitStarted(pid_t pid, const std::string& comm) {
  const std::string file = "/proc/" + std::to_string(pid) + "/comm";
  for (int i = 0; i < 500; ++i) {
    if (ReadFile(file) == comm.substr(0, 15) + "\n") return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

TEST(KillProcessesByName, MatchesEveryNameFormInAnyLetterCaseAndNothingElse) {
  TTempDir dir;
  const std::string name = ShortName();
  const std::string longName = LongName();
  // A script stand-in: the kernel names the process after the script while its
  // executable is the shell. It waits on a FIFO, so it leaves no child behind.
  const std::string fifo = dir / "hold.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(dir / "script");
  const std::string script = dir / ("script/" + Lower(name));
  WriteFile(script, "#!/bin/sh\nread line < \"$1\"\n", 0755);

  struct TCase {
    const char* what;
    std::string path;
    std::vector<std::string> argv;
    std::string comm;
    bool killed;
  };
  const std::string a = SleepCopy(dir, "a", name);
  const std::string b = SleepCopy(dir, "b", Lower(name));
  const std::string c = SleepCopy(dir, "c", longName);
  const std::string d = SleepCopy(dir, "d", name + ".OLD");
  const std::string e = SleepCopy(dir, "e", "X" + name);
  std::vector<TCase> cases = {
      {"exact name", a, {a, "600"}, name, true},
      {"lower-case copy", b, {b, "600"}, Lower(name), true},
      {"script stand-in", script, {"./" + Lower(name), fifo}, Lower(name), true},
      {"name longer than a command name", c, {c, "600"}, longName, true},
      {"first argument only", "/bin/sleep", {"/opt/app/" + name, "600"}, "sleep", true},
      {"Windows path as first argument",
       "/bin/sleep",
       {"C:\\ZEM\\" + Lower(name), "600"},
       "sleep",
       true},
      {"name with a suffix", d, {d, "600"}, name + ".OLD", false},
      {"name with a prefix", e, {e, "600"}, "X" + name, false},
  };
  std::vector<pid_t> pids;
  for (const TCase& t : cases) {
    pids.push_back(StartProcess(t.path, t.argv, t.path == script ? dir / "script" : ""));
    WaitStarted(pids.back(), t.comm);
  }

  EXPECT_TRUE(KillProcessesByName(name));
  EXPECT_TRUE(KillProcessesByName(longName));

  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const int status = WaitChild(pids[i], cases[i].killed ? 5000 : 200);
    if (cases[i].killed) {
      EXPECT_TRUE(KilledBySigkill(status)) << "status " << status;
    } else {
      EXPECT_EQ(status, -1) << "a process of another name was ended";
    }
    StopChild(pids[i]);
  }
  EXPECT_FALSE(KillProcessesByName("NO-SUCH-" + name));
}

TEST(KillProcessesByName, PassesOverItselfAndWhatItMayNotSignal) {
  // The calling process carries the name: it goes on.
  const std::string self = "S" + std::to_string(getpid()) + ".EXE";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    prctl(PR_SET_NAME, self.c_str());
    KillProcessesByName(self);
    _exit(7);
  }
  int status = WaitChild(child, 10000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);

  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a caller without the right to signal";
  TTempDir dir;
  const std::string name = ShortName();
  const std::string path = SleepCopy(dir, "a", name);
  const pid_t target = StartProcess(path, {path, "600"});
  WaitStarted(target, name);
  child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As "nobody" the root-owned stand-in may not be signalled.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(KillProcessesByName(name) ? 1 : 0);
  }
  status = WaitChild(child, 10000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(WaitChild(target, 200), -1) << "the stand-in was ended";
  StopChild(target);
}

TEST(LaunchProgram, StartsDetachedInItsFolderWithoutWaitingOrLeavingAChild) {
  TTempDir dir;
  const std::string program = dir / "app/ZEM10.EXE";
  const std::string marker = dir / "app/started";
  // Notes its folder, its session and where its output goes, then waits for the
  // test to let it go: LaunchProgram must return while it still runs.
  WriteFile(program,
            "#!/bin/sh\n"
            "{ pwd; cut -d' ' -f6 /proc/$$/stat; readlink /proc/$$/fd/2; } > started.tmp\n"
            "mv started.tmp started\n"
            "while [ ! -e release ]; do sleep 0.05; done\n",
            0755);

  LaunchProgram(program);
  // Nothing of ours is left to reap: the program was handed to init.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  for (int i = 0; i < 3000 && !Exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  WriteFile(dir / "app/release", "");
  ASSERT_TRUE(Exists(marker));
  const std::string notes = ReadFile(marker);
  const std::string ourSession = std::to_string(getsid(0));
  EXPECT_EQ(notes.substr(0, notes.find('\n')), dir / "app");
  EXPECT_EQ(notes.find("\n" + ourSession + "\n"), std::string::npos) << notes;
  EXPECT_NE(notes.find("/dev/null"), std::string::npos) << notes;
}

TEST(LaunchProgram, MissingProgramIsNotReported) {
  LaunchProgram("/nonexistent-folder/ZEM10.EXE");
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(TempFolder, TmpdirWhenSetElseTmp) {
  const char* saved = std::getenv("TMPDIR");
  const std::string keep = saved ? saved : "";
  setenv("TMPDIR", "/var/tmp/x", 1);
  EXPECT_EQ(TempFolder(), "/var/tmp/x");
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(TempFolder(), "/tmp");
  unsetenv("TMPDIR");
  EXPECT_EQ(TempFolder(), "/tmp");
  if (saved) setenv("TMPDIR", keep.c_str(), 1);
}
