#include "platform/Process.h"
#include "platform/StrUtils.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

namespace {

std::vector<std::string> gArgs;

// The part after the last "/" or "\".
std::string FileNamePart(const std::string& s) {
  auto p = s.find_last_of("/\\");
  return p == std::string::npos ? s : s.substr(p + 1);
}

// A file of /proc read whole; what cannot be read (the process ended meanwhile,
// no permission) reads as what was read so far, never as an error.
std::string ReadSmallFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string r;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      r.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(fd);
  return r;
}

// The names a process is known by: the executable's file-name part, the command
// name, and the first command-line element whole and as file-name part.
std::vector<std::string> ProcessNames(const std::string& procDir) {
  std::vector<std::string> names;
  std::error_code ec;
  std::string exe = std::filesystem::read_symlink(procDir + "/exe", ec).string();
  if (!ec && !exe.empty()) {
    const std::string deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.ends_with(deleted))
      exe.resize(exe.size() - deleted.size());
    names.push_back(FileNamePart(exe));
  }
  std::string comm = ReadSmallFile(procDir + "/comm");
  while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.pop_back();
  if (!comm.empty()) names.push_back(comm);
  std::string cmdline = ReadSmallFile(procDir + "/cmdline");
  std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
  if (!argv0.empty()) {
    names.push_back(argv0);
    names.push_back(FileNamePart(argv0));
  }
  return names;
}

}  // namespace

bool KillProcessesByName(const std::string& ExeName) {
  const std::string wanted = upz::UpperCase(ExeName);
  const pid_t self = getpid();
  bool last = false;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10));
    if (pid <= 0 || pid == self) continue;
    for (const std::string& n : ProcessNames(it->path().string())) {
      if (upz::UpperCase(n) == wanted) {
        last = kill(pid, SIGKILL) == 0;
        break;
      }
    }
  }
  return last;
}

void LaunchProgram(const std::string& FileName) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(FileName, ec);
  if (ec) return;
  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls are made.
  const std::string path = full.string();
  const std::string dir = full.parent_path().string();
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};

  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    // First child: a new session, then the program in a grandchild, so that the
    // program is adopted by init and nothing waits for it here.
    setsid();
    const pid_t grandchild = fork();
    if (grandchild != 0) _exit(0);
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      if (devnull > 2) close(devnull);
    }
    close_range(3, ~0U, 0);
    execv(path.c_str(), argv);
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  return (t && *t) ? std::string(t) : std::string("/tmp");
}

std::string ExecutablePath() {
  std::error_code ec;
  auto p = std::filesystem::canonical("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

void SetCommandLine(int argc, char** argv) {
  gArgs.assign(argv, argv + argc);
}

int ParamCount() {
  return gArgs.empty() ? 0 : static_cast<int>(gArgs.size()) - 1;
}

std::string ParamStr(int Index) {
  if (Index < 0 || static_cast<size_t>(Index) >= gArgs.size()) return {};
  return gArgs[static_cast<size_t>(Index)];
}

std::string RandomToken() {
  std::random_device rd;
  std::uniform_int_distribution<unsigned> digit(0, 15);
  std::string r;
  for (int i = 0; i < 32; ++i) r += "0123456789abcdef"[digit(rd)];
  return r;
}

bool FdStartsWithToken(int fd, const std::string& token) {
  if (token.size() != 32) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::string expected = token + "\n";
  std::string line(expected.size(), '\0');
  if (::pread(fd, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) return false;
  return line == expected;
}
