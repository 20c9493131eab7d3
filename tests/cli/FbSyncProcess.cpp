/*
 * Runs fbsync as a child process through posix_spawnp and gathers its exit and output, plus
 * helpers to read files, search text and find temporary master-build databases. RunFbSync builds
 * argv from the prefix, $FBSYNC and the arguments, and the environment from this process's own
 * with the options' entries laid over it. Output goes to files in a temporary folder that are read
 * once the child has ended. The poll loop handles a child that stops itself, ends, or runs past
 * its time limit.
 */
#include "FbSyncProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/fbtest.h"

extern char** environ;

namespace fbsynctest {

// A file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

int Count(const std::string& s, const std::string& part) {
  int n = 0;
  // Each search resumes after the whole match, so matches never overlap: Count("aaaa", "aa") is 2,
  // not 3.
  for (size_t p = s.find(part); p != std::string::npos; p = s.find(part, p + part.size())) ++n;
  return n;
}

Result RunFbSync(const std::vector<std::string>& args, const RunOptions& options) {
  fbtest::TempDir dir;
  const char* exe = std::getenv("FBSYNC");
  std::vector<std::string> argv = options.prefix;
  argv.push_back(exe ? exe : "fbsync");
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    bool replaced = false;
    for (const std::string& x : options.env)
      if (s.substr(0, s.find('=') + 1) == x.substr(0, x.find('=') + 1)) replaced = true;
    if (!replaced) envs.push_back(s);
  }
  for (const std::string& x : options.env)
    if (x.back() != '=') envs.push_back(x);
  // The sanitizer's options are ours (inherited above): fbsync's exit is
  // leak-checked too.
  std::vector<char*> a, e;
  // The pointers are taken only after both string vectors are complete, so no later push_back
  // moves the strings they point into.
  for (auto& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  for (auto& s : envs) e.push_back(s.data());
  e.push_back(nullptr);
  std::string outFile = dir.file("out"), errFile = dir.file("err");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Standard input is /dev/null, so a run that reads it gets end of file instead of waiting.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  Result r;
  // If the spawn fails the wait is skipped and exitCode keeps its default of -1.
  if (posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), e.data()) == 0) {
    if (options.onStarted) options.onStarted(pid);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.limitSeconds);
    for (;;) {
      int status = 0;
      // WNOHANG lets the loop check the deadline between polls; WUNTRACED reports a child that has
      // stopped itself.
      pid_t w = waitpid(pid, &status, WNOHANG | WUNTRACED);
      if (w == pid && WIFSTOPPED(status)) {
        if (options.onStopped) options.onStopped();
        if (options.onStoppedPid) options.onStoppedPid(pid);
        // The signal is sent while the child is stopped and SIGCONT follows, so the child handles
        // it once it resumes.
        if (options.signalWhenStopped) kill(pid, options.signalWhenStopped);
        kill(pid, SIGCONT);
        continue;
      }
      if (w == pid) {
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (w < 0) break;
      if (std::chrono::steady_clock::now() > deadline) {
        r.hung = true;
        kill(pid, SIGKILL);
        // Reaps the killed child before its exit is reported.
        waitpid(pid, &status, 0);
        r.exitCode = 128 + SIGKILL;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = Slurp(outFile);
  r.err = Slurp(errFile);
  return r;
}

std::set<std::string> MasterBuilds(const std::string& dir) {
  std::set<std::string> r;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().filename().string().starts_with("fbsync-master-")) r.insert(e.path().string());
  return r;
}

std::set<std::string> MasterBuildsLeft(const std::string& dir,
                                       const std::set<std::string>& before) {
  std::set<std::string> left;
  // Up to 120 checks 500 ms apart, so a new build counts as left behind only if it survives about
  // a minute.
  for (int i = 0; i < 120; ++i) {
    left.clear();
    for (const std::string& f : MasterBuilds(dir))
      if (!before.contains(f)) left.insert(f);
    if (left.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return left;
}

}  // namespace fbsynctest
