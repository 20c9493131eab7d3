#include "platform/VirtualFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};

struct TState {
  std::mutex Lock;
  bool Started = false;
  bool Creation = false;
  std::string Folder;
  std::map<std::string, std::string> Files;  // normalised name -> real path
  int GuardPipe = -1;                        // write end; its closing wakes the guard
};

TState& State() {
  static TState* state = new TState;
  return *state;
}

// The folder as a plain array, for the signal handler and the guard process.
char gFolder[PATH_MAX];

// Removes the files of the private folder and the folder itself with system
// calls only, so that it may run in a signal handler or a forked child.
void RemoveFolderTree(const char* folder) {
  if (folder[0] == 0) return;
  const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    alignas(8) char buf[4096];
    for (;;) {
      const long n = syscall(SYS_getdents64, dir, buf, sizeof buf);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        struct TEntry {
          uint64_t ino;
          int64_t off;
          unsigned short reclen;
          unsigned char type;
          char name[1];
        };
        const auto* e = reinterpret_cast<const TEntry*>(buf + at);
        const char* name = buf + at + offsetof(TEntry, name);
        if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
          unlinkat(dir, name, 0);
        at += e->reclen;
      }
    }
    close(dir);
  }
  rmdir(folder);
}

void OnCleanupSignal(int sig) {
  const int saved = errno;
  RemoveFolderTree(gFolder);
  signal(sig, SIG_DFL);
  errno = saved;
  raise(sig);
}

void AtExit() {
  ShutdownVirtualFiles();
}

// A grandchild that waits until every holder of the pipe's write end (this
// process) has ended, then removes the folder: covers the ends that no handler
// sees (SIGKILL, a crash).
int StartGuard() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (child == 0) {
    if (fork() != 0) _exit(0);
    // The guard: only system calls from here on.
    setsid();
    if (chdir("/") != 0) {
    }
    for (int sig : kCleanupSignals) signal(sig, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    prctl(PR_SET_NAME, "upz-vfiles-guard", 0, 0, 0);
    dup2(fds[0], 0);
    syscall(SYS_close_range, 1u, ~0u, 0u);
    char c;
    for (;;) {
      const ssize_t r = read(0, &c, 1);
      if (r == 0 || (r < 0 && errno != EINTR)) break;
    }
    RemoveFolderTree(gFolder);
    _exit(0);
  }
  close(fds[0]);
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return fds[1];
}

// Memory first; UPZEM10X_VIRTUAL_BASE names another folder to hold the private
// folder (the tests watch one of their own).
std::string BaseFolder() {
  if (const char* base = std::getenv("UPZEM10X_VIRTUAL_BASE"); base && *base) return base;
  struct stat st;
  if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK | X_OK) == 0)
    return "/dev/shm";
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

std::string Normalised(const std::string& name) {
  if (name.empty()) return name;
  std::error_code ec;
  auto p = std::filesystem::absolute(name, ec);
  if (ec) return name;
  return p.lexically_normal().string();
}

// Caller holds the lock.
void StartLocked(TState& s) {
  if (s.Started) return;
  std::string pattern = BaseFolder() + "/upzem10x-XXXXXX";
  if (!mkdtemp(pattern.data()))
    throw EVirtualFileError("Cannot make the private folder of the virtual files in " +
                            BaseFolder() + ": " + std::strerror(errno));
  if (pattern.size() >= sizeof gFolder) {
    rmdir(pattern.c_str());
    throw EVirtualFileError("The private folder path " + pattern + " is too long");
  }
  std::memcpy(gFolder, pattern.c_str(), pattern.size() + 1);
  s.Folder = pattern;
  s.Started = true;
  for (int sig : kCleanupSignals) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    // Keep a signal ignored or handled by someone else as it is.
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL) {
      struct sigaction act {};
      act.sa_handler = OnCleanupSignal;
      sigemptyset(&act.sa_mask);
      sigaction(sig, &act, nullptr);
    }
  }
  std::atexit(AtExit);
  s.GuardPipe = StartGuard();
}

// Caller holds the lock. Makes name virtual and returns its real path.
std::string AddLocked(TState& s, const std::string& key) {
  auto it = s.Files.find(key);
  if (it != s.Files.end()) return it->second;
  StartLocked(s);
  const std::string base = std::filesystem::path(key).filename().string();
  std::string real = s.Folder + "/" + (base.empty() ? "file" : base);
  for (int n = 1;; ++n) {
    bool taken = false;
    for (const auto& [k, v] : s.Files) taken = taken || v == real;
    if (!taken) break;
    real = s.Folder + "/" + std::to_string(n) + "-" + base;
  }
  s.Files.emplace(key, real);
  return real;
}

}  // namespace

void InitVirtualFiles() {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  StartLocked(s);
}

int CreateVirtualFile(const std::string& name) {
  auto& s = State();
  std::string real;
  {
    std::lock_guard lock(s.Lock);
    const std::string key = Normalised(name);
    if (s.Files.count(key))
      throw EVirtualFileError("Cannot create the virtual file " + name + ": it exists already");
    real = AddLocked(s, key);
  }
  const int fd = open(real.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int err = errno;
    ReleaseVirtualFile(name);
    throw EVirtualFileError("Cannot create the virtual file " + name + ": " + std::strerror(err));
  }
  return fd;
}

void SetVirtualFileCreation(bool enabled) {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  if (enabled) StartLocked(s);
  s.Creation = enabled;
}

bool VirtualFileCreationEnabled() {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  return s.Creation;
}

std::string ResolveVirtualFile(const std::string& name) {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  if (s.Files.empty()) return name;
  auto it = s.Files.find(Normalised(name));
  return it == s.Files.end() ? name : it->second;
}

bool IsVirtualFile(const std::string& name) {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  return !s.Files.empty() && s.Files.count(Normalised(name)) != 0;
}

std::string PrepareFileCreation(const std::string& name) {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  const std::string key = Normalised(name);
  if (s.Files.count(key) || s.Creation) return AddLocked(s, key);
  return name;
}

void ReleaseVirtualFile(const std::string& name) {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  auto it = s.Files.find(Normalised(name));
  if (it == s.Files.end()) return;
  unlink(it->second.c_str());
  s.Files.erase(it);
}

void ShutdownVirtualFiles() {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  if (!s.Started) return;
  RemoveFolderTree(gFolder);
  s.Files.clear();
  s.Creation = false;
  s.Folder.clear();
  gFolder[0] = 0;
  s.Started = false;
  if (s.GuardPipe >= 0) close(s.GuardPipe);
  s.GuardPipe = -1;
}

std::string VirtualFilesFolder() {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  return s.Folder;
}
