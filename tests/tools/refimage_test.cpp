// The refimage tool, the image embedded in the program, and a program that
// starts like the updater (refdb_probe).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bytes.h"

// Passed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using namespace upztest;

// A started program with its standard output and error in one pipe.
class TChild {
 public:
  // argv[0] is the program path (posix_spawn does no PATH search); fds[1] becomes both descriptor
  // 1 and 2, so stdout and stderr share one pipe, and the child closes the read end.
  explicit TChild(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&fPid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("cannot start " + args[0]);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end, or read would never see end of file after the child
    // exits.
    close(fds[1]);
    fOut = fds[0];
  }
  // A child not yet waited for is killed, then reaped through Wait.
  ~TChild() {
    if (fPid > 0) {
      kill(fPid, SIGKILL);
      Wait();
    }
    if (fOut >= 0) close(fOut);
  }
  // Reads output until a line equal to line, or the end.
  bool ReadUntil(const std::string& line) {
    char c;
    std::string current;
    // One byte per read, so the call returns just after the matched line while the child keeps
    // running; a last line without a newline is kept in fText but never compared.
    while (read(fOut, &c, 1) == 1) {
      fText += c;
      if (c != '\n') {
        current += c;
        continue;
      }
      if (current == line) return true;
      current.clear();
    }
    return false;
  }
  void Signal(int sig) { kill(fPid, sig); }
  // Waits for the end; returns the wait status.
  int Wait() {
    // No child prints this line, so the call drains the pipe to end of file before waitpid, and a
    // child blocked on a full pipe can still end.
    ReadUntil("\x01never");
    int status = 0;
    waitpid(fPid, &status, 0);
    // Marks the child as reaped so the destructor does not signal it again.
    fPid = -1;
    return status;
  }
  const std::string& Output() const { return fText; }
  // key=value lines of the output.
  std::string Value(const std::string& key) const {
    std::istringstream in(fText);
    std::string l;
    while (std::getline(in, l))
      if (l.rfind(key + "=", 0) == 0) return l.substr(key.size() + 1);
    return "";
  }

 private:
  pid_t fPid = -1;
  int fOut = -1;
  std::string fText;
};

class RefImageTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test programs running at the same time apart.
    fDir = fs::temp_directory_path() / ("upz-refimage-test-" + std::to_string(getpid()));
    fs::create_directories(fDir);
  }
  void TearDown() override { fs::remove_all(fDir); }
  std::string Name(const std::string& f) const { return (fDir / f).string(); }
  static std::string Tool() { return BinaryDir() + "/refimage"; }
  fs::path fDir;
};

TEST_F(RefImageTool, PackAndUnpackRoundTripARealDatabase) {
  const std::string db = BinaryDir() + "/refdb/CHUANMETA.FDB";
  TChild pack({Tool(), "pack", db, Name("image")});
  ASSERT_EQ(pack.Wait(), 0) << pack.Output();
  const TBytes image = ReadBytes(Name("image"));
  // At least seven bytes, so the six-byte prefix below is in range and data follows it.
  ASSERT_GE(image.size(), 7u);
  // Six fixed leading bytes.
  EXPECT_EQ(TBytes(image.begin(), image.begin() + 6), (TBytes{0x04, 0x22, 0x4D, 0x18, 0x64, 0x70}));
  TChild unpack({Tool(), "unpack", Name("image"), Name("back.fdb")});
  ASSERT_EQ(unpack.Wait(), 0) << unpack.Output();
  EXPECT_EQ(ReadBytes(Name("back.fdb")), ReadBytes(db));
  // Only the result is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(fDir), fs::directory_iterator()), 2);
}

TEST_F(RefImageTool, ErrorsExitNonZeroWithAMessage) {
  WriteBytes(Name("not-an-image"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{Tool()}, "usage: refimage pack DB IMAGE"},
      {{Tool(), "squeeze", "a", "b"}, "usage:"},
      {{Tool(), "pack", Name("missing.fdb"), Name("x")}, "Cannot open " + Name("missing.fdb")},
      {{Tool(), "unpack", Name("missing"), Name("x")}, "Cannot open " + Name("missing")},
      {{Tool(), "unpack", Name("not-an-image"), Name("x")}, "LZ4 frame: bad magic number"},
  };
  // Each case must end by a normal exit with a non-zero status and print its message on either
  // stream; afterwards no case may have created "x".
  for (const auto& c : cases) {
    TChild run(c.args);
    const int status = run.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    EXPECT_NE(run.Output().find(c.message), std::string::npos) << run.Output();
  }
  EXPECT_FALSE(fs::exists(Name("x")));
}

TEST(EmbeddedImage, TheUpdaterCarriesTheBuildsImage) {
  const TBytes image = ReadBytes(BinaryDir() + "/refdb/CHUANMETA.img");
  const TBytes program = ReadBytes(BinaryDir() + "/upzem10x");
  ASSERT_FALSE(image.empty());
  // The whole image must appear as one contiguous run of bytes in the program file.
  EXPECT_NE(std::search(program.begin(), program.end(), image.begin(), image.end()), program.end());
}

// The probe starts like the updater: it unpacks its embedded image and the
// embedded engine opens the result by its resolved name.
TEST(EmbeddedImage, UnpackedAtStartOpenedByTheEngineAndGoneAfterEveryEnd) {
  const std::string probe = BinaryDir() + "/refdb_probe";
  const TBytes db = ReadBytes(BinaryDir() + "/refdb/CHUANMETA.FDB");
  struct {
    const char* what;
    const char* mode;
    int signal;        // sent once the probe is ready; 0: none
    int endsBySignal;  // 0: a normal exit with status 0
  } cases[] = {
      {"normal end", "exit", 0, 0},
      {"uncaught exception", "throw", 0, SIGABRT},
      {"SIGINT", "wait", SIGINT, SIGINT},
      {"SIGTERM", "wait", SIGTERM, SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TChild run({probe, c.mode});
    // Signal cases read until "ready" and must find it; the other cases drain to end of file,
    // where ReadUntil is always false and !c.signal lets them pass.
    ASSERT_TRUE(run.ReadUntil(c.signal ? "ready" : "\x01never") || !c.signal) << run.Output();
    // For signal cases fText holds only the output up to "ready".
    const std::string folder = run.Value("folder");
    const std::string database = run.Value("database");
    EXPECT_EQ(run.Value("page_size"), "8192") << run.Output();
    EXPECT_EQ(run.Value("app_path"), BinaryDir() + "/");
    if (c.signal) {
      // The engine has written to it since (its header page): same size.
      EXPECT_EQ(fs::file_size(database), db.size());
      run.Signal(c.signal);
    }
    // Wait reads what the child prints after the signal and reaps it.
    const int status = run.Wait();
    if (c.endsBySignal) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.endsBySignal) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.Output();
    }
    // For every way of ending, the unpacked folder must be gone and no database file may be left
    // beside the program.
    ASSERT_FALSE(folder.empty()) << run.Output();
    EXPECT_FALSE(fs::exists(folder));
    for (const char* f : {"CHUANMETA.E2", "CHUANMETA.E", "CHUANMETA.FDB"})
      EXPECT_FALSE(fs::exists(BinaryDir() + "/" + f)) << f;
  }
}

}  // namespace
