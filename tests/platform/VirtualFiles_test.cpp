// Virtual files: private, reachable by name, gone when the process ends however
// it ends.
#include "platform/VirtualFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Reading from a stream that failed to open yields an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ASSERT_EQ in a void helper returns only from this helper, so a short write marks the test failed
// while the test goes on.
void WriteAll(int fd, const std::string& s) {
  ASSERT_EQ(write(fd, s.data(), s.size()), ssize_t(s.size()));
}

class VirtualFiles : public ::testing::Test {
 protected:
  // The folder name carries the pid, so test processes running at the same time do not share a
  // folder.
  void SetUp() override {
    InitVirtualFiles();
    fDir = fs::temp_directory_path() / ("upz-vf-test-" + std::to_string(getpid()));
    fs::create_directories(fDir);
  }
  void TearDown() override {
    ShutdownVirtualFiles();
    fs::remove_all(fDir);
  }
  std::string Name(const std::string& file) const { return (fDir / file).string(); }
  fs::path fDir;
};

TEST_F(VirtualFiles, CreatedFileIsReachableByNameOnlyInsideThePrivateFolder) {
  const std::string name = Name("CHUANMETA.E2");
  // The folder exists but the name itself is never written to disk. The bytes go to a real file
  // that only ResolveVirtualFile leads to.
  const int fd = CreateVirtualFile(name);
  WriteAll(fd, "image bytes");
  close(fd);

  const std::string real = ResolveVirtualFile(name);
  EXPECT_NE(real, name);
  EXPECT_TRUE(IsVirtualFile(name));
  EXPECT_EQ(ReadAll(real), "image bytes");
  EXPECT_FALSE(fs::exists(name)) << "nothing at the name on disk";
  // Other spellings of the same path map to the same file.
  EXPECT_EQ(ResolveVirtualFile((fDir / "." / "CHUANMETA.E2").string()), real);

  const std::string folder = VirtualFilesFolder();
  EXPECT_EQ(fs::path(real).parent_path().string(), folder);
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  // The private folder is owner-only (0700). The file has no group or other permission bits and
  // belongs to the calling user.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u) << "no access for others";
  EXPECT_EQ(st.st_uid, getuid());

  // A name that is already virtual cannot be created a second time.
  EXPECT_THROW(CreateVirtualFile(name), EVirtualFileError);
}

TEST_F(VirtualFiles, NamesThatAreNotVirtualPassUnchanged) {
  EXPECT_EQ(ResolveVirtualFile(Name("ZEM.FDB")), Name("ZEM.FDB"));
  // A remote database string in host:path form and the empty string both pass through unchanged.
  EXPECT_EQ(ResolveVirtualFile("10.0.0.5:D:\\DB\\ZEM.FDB"), "10.0.0.5:D:\\DB\\ZEM.FDB");
  EXPECT_EQ(ResolveVirtualFile(""), "");
  EXPECT_EQ(PrepareFileCreation(Name("plain.txt")), Name("plain.txt"));
  EXPECT_FALSE(IsVirtualFile(Name("plain.txt")));
}

TEST_F(VirtualFiles, CreationOptionMakesNewFilesVirtual) {
  // Only while the option is on does PrepareFileCreation map a new name to a virtual file. Turning
  // it off again is left to the test itself.
  SetVirtualFileCreation(true);
  const std::string made = PrepareFileCreation(Name("CHUANMETA.FDB"));
  SetVirtualFileCreation(false);
  EXPECT_NE(made, Name("CHUANMETA.FDB"));
  EXPECT_EQ(ResolveVirtualFile(Name("CHUANMETA.FDB")), made);
  // A name already virtual stays virtual after the option is off.
  EXPECT_EQ(PrepareFileCreation(Name("CHUANMETA.FDB")), made);
  EXPECT_EQ(PrepareFileCreation(Name("other")), Name("other"));
}

TEST_F(VirtualFiles, SameFileNameInTwoFoldersGetsTwoFiles) {
  SetVirtualFileCreation(true);
  // Files are keyed by their full path, so equal file names in different folders get separate real
  // files.
  const std::string a = PrepareFileCreation(Name("x/CHUANMETA.E"));
  const std::string b = PrepareFileCreation(Name("y/CHUANMETA.E"));
  SetVirtualFileCreation(false);
  EXPECT_NE(a, b);
}

TEST_F(VirtualFiles, ReleasedFileIsGone) {
  const std::string name = Name("CHUANMETA.E");
  close(CreateVirtualFile(name));
  const std::string real = ResolveVirtualFile(name);
  // Releasing deletes the real file and forgets the name, so the name resolves to itself again.
  ReleaseVirtualFile(name);
  EXPECT_FALSE(fs::exists(real));
  EXPECT_FALSE(IsVirtualFile(name));
  EXPECT_EQ(ResolveVirtualFile(name), name);
}

TEST_F(VirtualFiles, ShutdownRemovesTheFolder) {
  close(CreateVirtualFile(Name("a")));
  const std::string folder = VirtualFilesFolder();
  // Shutdown removes the folder together with every mapping, so later lookups return the name
  // unchanged.
  ShutdownVirtualFiles();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(ResolveVirtualFile(Name("a")), Name("a"));
}

void (*gThrow)() = [] { throw std::runtime_error("uncaught"); };
// An exception leaving a noexcept function calls std::terminate, whose default handler aborts; the
// test expects this as SIGABRT.
void Unwind() noexcept {
  gThrow();
}

// How a child process ends, and whether its folder must be gone at once or may
// be removed by the guard a moment later.
enum class TEnd { Exit, Exception, Interrupt, Terminate, Kill };

// Starts a child that makes a virtual file and ends as told; returns the
// child's private folder once the child is gone.
std::string FolderAfterChildEnds(TEnd end, int* status) {
  // The pipe carries the child's folder path to the parent, ended by a line feed. If the child
  // dies before writing, the parent reads an empty string.
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    InitVirtualFiles();
    // The folder in this name does not exist; creation still succeeds because nothing is placed at
    // that name.
    const int fd = CreateVirtualFile("/nonexistent-folder/CHUANMETA.FDB");
    const std::string real = ResolveVirtualFile("/nonexistent-folder/CHUANMETA.FDB");
    if (write(fd, "db", 2) != 2) _exit(3);
    close(fd);
    // The path is sent only after the file is written and closed, so the folder holds a file when
    // the parent checks it.
    const std::string folder = VirtualFilesFolder() + "\n";
    if (write(fds[1], folder.data(), folder.size()) != ssize_t(folder.size())) _exit(3);
    close(fds[1]);
    switch (end) {
      case TEnd::Exit:
        // std::exit runs exit handlers and static destructors, unlike _exit.
        std::exit(0);
      case TEnd::Exception:
        // Nothing catches it: std::terminate, then abort.
        Unwind();
        break;
      case TEnd::Interrupt:
        raise(SIGINT);
        break;
      case TEnd::Terminate:
        raise(SIGTERM);
        break;
      case TEnd::Kill:
        raise(SIGKILL);
        break;
    }
    // This line is reached only if the chosen ending returned. _exit skips exit handlers, so
    // status 4 would point to that case.
    _exit(4);
  }
  close(fds[1]);
  std::string folder;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') folder += c;
  close(fds[0]);
  // The parent waits for the child's end only after reading the path. Every folder check therefore
  // happens after the child is gone.
  waitpid(pid, status, 0);
  return folder;
}

// Polls every 10 ms until the folder is missing. The time is checked only while the folder still
// exists, so a folder that vanishes at the limit still counts as gone.
bool GoneWithin(const std::string& folder, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (fs::exists(folder)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(VirtualFilesEnd, NothingIsLeftAfterAnyEndOfTheProcess) {
  struct {
    const char* what;
    TEnd end;
    int signal;  // 0: a normal exit
  } cases[] = {
      {"normal exit", TEnd::Exit, 0},      {"uncaught exception", TEnd::Exception, SIGABRT},
      {"SIGINT", TEnd::Interrupt, SIGINT}, {"SIGTERM", TEnd::Terminate, SIGTERM},
      {"SIGKILL", TEnd::Kill, SIGKILL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int status = 0;
    const std::string folder = FolderAfterChildEnds(c.end, &status);
    ASSERT_FALSE(folder.empty());
    if (c.signal == 0) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      // The status must show the original signal, so the clean-up has to end the process with that
      // same signal after removing the folder.
      EXPECT_EQ(WTERMSIG(status), c.signal) << "the signal's own end follows the clean-up";
    }
    // SIGKILL cannot be caught, so removal happens outside the process and may lag; it is given up
    // to 5 s.
    if (c.end == TEnd::Kill) {
      // Nothing in the process can act on SIGKILL: its guard removes the folder.
      EXPECT_TRUE(GoneWithin(folder, std::chrono::seconds(5)));
    } else {
      // For every other ending the process removes its own folder before it ends, so the folder
      // must already be absent once waitpid returns.
      EXPECT_FALSE(fs::exists(folder)) << "removed before the process was gone";
    }
  }
}

}  // namespace
