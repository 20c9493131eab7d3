// Test helpers for the updater as a program: private folders, ZIP archives,
// child processes, and an installation folder with a copy of the real program.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace upztest {

// A new folder under the temporary folder, removed with its content at the end.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  // The folder, without a trailing "/".
  const std::string& Path() const { return fPath; }
  // Path() + "/" + name.
  std::string operator/(const std::string& name) const { return fPath + "/" + name; }

 private:
  std::string fPath;
};

// Writes a file (folders created), with the given permission bits.
void WriteFile(const std::string& path, const std::string& content, unsigned mode = 0644);
// The whole file, or empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);  // anything at path, links not followed
// Every name in the folder and below it, "/" separated, sorted.
std::vector<std::string> Tree(const std::string& folder);

// A small tmpfs mounted on a folder (made when missing), unmounted at the end.
// Mounted() is false where mounting is not permitted; Error() then says why.
class TSmallDisk {
 public:
  TSmallDisk(const std::string& path, const std::string& size);
  ~TSmallDisk();
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;
  bool Mounted() const { return fMounted; }
  const std::string& Error() const { return fError; }

 private:
  std::string fPath;
  bool fMounted = false;
  std::string fError;
};

// One entry of a test archive.
struct TZipItem {
  enum TKind { File, Folder, Symlink, Hardlink };
  std::string Name;  // stored as given, UTF-8
  std::string Data;  // file content, or the link target
  TKind Kind = File;
  unsigned Mode = 0644;
};
// Writes a ZIP archive with the entries in this order (names not sanitised),
// names stored in the given character set ("UTF-8" sets the UTF-8 flag).
void WriteZip(const std::string& path, const std::vector<TZipItem>& items,
              const char* charset = "UTF-8");

// Starts a program with its own argument list (argv[0] included), standard
// streams on /dev/null, in folder cwd (empty: the current one).
pid_t StartProcess(const std::string& path, const std::vector<std::string>& argv,
                   const std::string& cwd = {});
// Waits for a child to end; returns its wait status, or -1 when it still runs
// after timeoutMs (it is then left running).
int WaitChild(pid_t pid, int timeoutMs);
// Terminates and reaps a child that may still run.
void StopChild(pid_t pid);
// True when the wait status is that of a process ended by SIGKILL.
bool KilledBySigkill(int status);

// Every test that runs the updater holds this lock for the whole test: the
// updater terminates every process named ZEM10.EXE on the machine, so two such
// tests (of any build folder) must not overlap.
class TUpdaterLock {
 public:
  TUpdaterLock();
  ~TUpdaterLock();
  TUpdaterLock(const TUpdaterLock&) = delete;
  TUpdaterLock& operator=(const TUpdaterLock&) = delete;

 private:
  int fFd;
};

struct TRunResult {
  int ExitCode = -1;  // -1 when the program did not end normally
  std::string Out;
  std::string Err;
  // Standard output split into lines.
  std::vector<std::string> OutLines() const;
};

// An installation folder: a copy of the program named by the environment
// variable UPZEM10X (when it is not set: upzem10x beside the test program), so
// that the folder of its real path is the application folder.
class TInstallation {
 public:
  TInstallation();
  const std::string& Path() const { return fDir.Path(); }
  std::string operator/(const std::string& name) const { return fDir / name; }
  // Runs the copy in its folder with these arguments and extra environment
  // entries ("NAME=value"); waits at most timeoutMs.
  TRunResult Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                 int timeoutMs = 120000) const;

 private:
  TTempDir fDir;
  TTempDir fOutput;
};

}  // namespace upztest
