#include "cli/FbSyncTargets.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>

#include "cli/FbSyncCli.h"
#include "cli/FbSyncMaster.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/StrUtils.h"

extern char** environ;

namespace fbsync {

namespace {

constexpr const char* kWorker = "FBSYNC_WORKER=";
constexpr const char* kWorkerMaster = "FBSYNC_WORKER_MASTER=";
constexpr const char* kWorkerCountsFd = "FBSYNC_WORKER_COUNTS_FD=";
constexpr int kCountsFd = 3;

// The workers running, for the signal handler: a signal to the program goes
// on to each of them.
constexpr int kMaxJobs = 64;
volatile sig_atomic_t gSignal = 0;
volatile pid_t gWorkers[kMaxJobs];

void OnSignal(int sig) {
  gSignal = sig;
  for (int i = 0; i < kMaxJobs; ++i)
    if (gWorkers[i] > 0) kill(gWorkers[i], sig);
}

// An unnamed temporary file (gone when closed), for a worker's output.
struct TempFile {
  FILE* f = std::tmpfile();
  ~TempFile() {
    if (f) std::fclose(f);
  }
  int Fd() const { return f ? fileno(f) : -1; }
  std::string Read() const {
    std::string r;
    if (!f) return r;
    std::rewind(f);
    char buf[8192];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) r.append(buf, n);
    return r;
  }
};

struct Worker {
  size_t index = 0;
  int slot = 0;
  pid_t pid = -1;
  std::unique_ptr<TempFile> out, err, counts;
};

// The arguments without the password (which goes through the environment).
std::vector<std::string> WithoutPassword(const std::vector<std::string>& args) {
  std::vector<std::string> r;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--password" || a == "-p") {
      ++i;
      continue;
    }
    if (upz::StartsWith(a, "--password=") ||
        (upz::StartsWith(a, "-p") && a.size() > 2 && !upz::StartsWith(a, "--")))
      continue;
    r.push_back(a);
  }
  return r;
}

std::string Meaning(int code) {
  switch (code) {
    case kOk:
      return "matches the master";
    case kError:
      return "error";
    case kChanges:
      return "differences found";
    case kFailedStatements:
      return "statements failed";
    case 4:
      return "still differs";
    default:
      return code > 128 ? "ended by signal " + std::to_string(code - 128) : "?";
  }
}

int Rank(int code) {
  if (code > 128) return 6;
  switch (code) {
    case kOk:
      return 0;
    case kChanges:
      return 1;
    case 4:
      return 2;
    case kFailedStatements:
      return 3;
    default:
      return 5;  // 1, or anything unknown
  }
}

bool LooksLikeJson(const std::string& s) {
  std::string t = upz::Trim(s);
  return !t.empty() && t.front() == '{' && t.back() == '}';
}

}  // namespace

int WorseExitCode(int a, int b) {
  return Rank(b) > Rank(a) ? b : a;
}

std::optional<WorkerPart> WorkerPartFromEnvironment() {
  const char* w = std::getenv("FBSYNC_WORKER");
  const char* m = std::getenv("FBSYNC_WORKER_MASTER");
  if (!w || !m || !*w || !*m) return std::nullopt;
  char* end = nullptr;
  unsigned long i = std::strtoul(w, &end, 10);
  if (*end) return std::nullopt;
  return WorkerPart{i, m};
}

void ReportWorkerCounts(const TCustomSQLExec& script) {
  const char* fd = std::getenv("FBSYNC_WORKER_COUNTS_FD");
  if (!fd || std::atoi(fd) != kCountsFd || !WorkerPartFromEnvironment()) return;
  int statements = 0;
  for (int i = 0; i < script.StatementsCount(); ++i) {
    const TStatement* st = script.GetStatement(i);
    if (!st->Disabled && IsUpdateStatType(st->Typ)) ++statements;
  }
  std::string line = std::to_string(statements) + " " + std::to_string(script.Errors()) + "\n";
  [[maybe_unused]] ssize_t n = write(kCountsFd, line.data(), line.size());
}

int RunTargets(const TargetsRun& run, std::ostream& out, std::ostream& err) {
  const int jobs = std::max(1, std::min(run.Jobs, kMaxJobs));
  const size_t n = run.Targets.size();

  // Workers at the same time each read a copy of a local master: the
  // embedded engine of one process holds a database file for itself.
  std::vector<std::string> masters(jobs, run.Master);
  std::unique_ptr<ScratchFolder> copies;
  std::string error;
  auto name = ParseDatabaseName(run.Master, &error);
  if (jobs > 1 && n > 1 && name && name->Host.empty()) {
    std::vector<std::string> names;
    for (int k = 0; k < jobs; ++k) names.push_back("master-" + std::to_string(k + 1) + ".fdb");
    copies = std::make_unique<ScratchFolder>(names);
    if (!copies->Make(&error)) {
      err << "fbsync: " << error << "\n";
      return kError;
    }
    for (int k = 0; k < jobs; ++k) {
      masters[k] = copies->File(names[k]);
      if (!CopyDatabase(run.Master, masters[k], &error)) {
        err << "fbsync: " << error << "\n";
        return kError;
      }
    }
  }

  std::vector<std::string> baseEnv;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    if (upz::StartsWith(s, "FBSYNC_WORKER")) continue;
    if (!run.Password.empty() && upz::StartsWith(s, "ISC_PASSWORD=")) continue;
    baseEnv.push_back(s);
  }
  if (!run.Password.empty()) baseEnv.push_back("ISC_PASSWORD=" + run.Password);
  std::vector<std::string> args{"fbsync"};
  for (const std::string& a : WithoutPassword(run.Arguments)) args.push_back(a);

  struct sigaction handler {
  }, oldInt{}, oldTerm{};
  handler.sa_handler = OnSignal;
  sigemptyset(&handler.sa_mask);
  for (int i = 0; i < kMaxJobs; ++i) gWorkers[i] = 0;
  gSignal = 0;
  sigaction(SIGINT, &handler, &oldInt);
  sigaction(SIGTERM, &handler, &oldTerm);

  std::vector<Worker> running;
  std::vector<bool> slotBusy(jobs, false);
  size_t next = 0;
  int worst = kOk;
  out.flush();
  while (next < n || !running.empty()) {
    while (next < n && static_cast<int>(running.size()) < jobs && !gSignal) {
      Worker w;
      w.index = next++;
      while (slotBusy[w.slot]) ++w.slot;
      slotBusy[w.slot] = true;
      w.out = std::make_unique<TempFile>();
      w.err = std::make_unique<TempFile>();
      w.counts = std::make_unique<TempFile>();
      std::vector<std::string> env = baseEnv;
      env.push_back(kWorker + std::to_string(w.index));
      env.push_back(kWorkerMaster + masters[w.slot]);
      env.push_back(kWorkerCountsFd + std::to_string(kCountsFd));
      std::vector<char*> a = NullTerminated(args), e = NullTerminated(env);
      posix_spawn_file_actions_t fa;
      posix_spawn_file_actions_init(&fa);
      posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_adddup2(&fa, w.out->Fd(), 1);
      posix_spawn_file_actions_adddup2(&fa, w.err->Fd(), 2);
      posix_spawn_file_actions_adddup2(&fa, w.counts->Fd(), kCountsFd);
      int rc = posix_spawn(&w.pid, "/proc/self/exe", &fa, nullptr, a.data(), e.data());
      posix_spawn_file_actions_destroy(&fa);
      if (rc != 0) {
        err << "fbsync: " << run.Targets[w.index]
            << ": cannot start a worker: " << std::strerror(rc) << "\n";
        out << "fbsync: " << run.Targets[w.index] << ": exit 1 (error)\n";
        worst = WorseExitCode(worst, kError);
        slotBusy[w.slot] = false;
        continue;
      }
      gWorkers[w.slot] = w.pid;
      running.push_back(std::move(w));
    }
    if (running.empty()) break;
    int status = 0;
    pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    auto it = running.begin();
    while (it != running.end() && it->pid != pid) ++it;
    if (it == running.end()) continue;  // not a worker
    Worker w = std::move(*it);
    running.erase(it);
    slotBusy[w.slot] = false;
    gWorkers[w.slot] = 0;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    worst = WorseExitCode(worst, code);

    // Its output as one block; a JSON document on one line.
    std::string text = w.out->Read();
    const bool json = LooksLikeJson(text);
    if (json) {
      std::string line;
      for (char c : upz::Trim(text))
        if (c != '\n' && c != '\r') line += c;
      text = line + "\n";
    }
    out << text;
    err << w.err->Read();
    int statements = -1, failed = 0;
    std::sscanf(w.counts->Read().c_str(), "%d %d", &statements, &failed);
    std::string outcome = "fbsync: " + run.Targets[w.index] + ": exit " + std::to_string(code) +
                          " (" + Meaning(code) + ")";
    if (statements >= 0 && code != kError)
      outcome += ", " + std::to_string(statements) + " statement(s), " + std::to_string(failed) +
                 " failed";
    (json ? err : out) << outcome << "\n";
    out.flush();
    err.flush();
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  if (gSignal) {
    for (size_t k = next; k < n; ++k)
      out << "fbsync: " << run.Targets[k] << ": not started (ended by signal " << gSignal << ")\n";
    worst = WorseExitCode(worst, 128 + gSignal);
  }
  return worst;
}

}  // namespace fbsync
