#include "cli/FbSyncTargets.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>

#include "cli/FbSyncCli.h"
#include "cli/FbSyncMaster.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/Process.h"
#include "platform/StrUtils.h"

extern char** environ;

namespace fbsync {

namespace {

constexpr const char* kWorker = "FBSYNC_WORKER=";
constexpr const char* kWorkerMaster = "FBSYNC_WORKER_MASTER=";
constexpr const char* kWorkerCountsFd = "FBSYNC_WORKER_COUNTS_FD=";
constexpr const char* kWorkerParent = "FBSYNC_WORKER_PARENT=";
constexpr const char* kWorkerToken = "FBSYNC_WORKER_TOKEN=";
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

// Whether a host name stands for this machine.
bool IsThisMachine(const std::string& host) {
  const std::string h = upz::LowerCase(host);
  if (h == "localhost" || h == "::1" || upz::StartsWith(h, "127.")) return true;
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return false;
  const std::string own = upz::LowerCase(name);
  return h == own || h == own.substr(0, own.find('.'));
}

// A local file by its device and inode; a name of no file by its absolute,
// normal path.
std::string LocalIdentity(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0)
    return "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return "path " + std::filesystem::weakly_canonical(p, ec).string();
}

// What a target name stands for, as far as can be known without connecting.
std::string TargetIdentity(const std::string& text) {
  auto name = ParseDatabaseName(text, nullptr);
  if (!name) return "name " + text;
  if (name->Host.empty()) return LocalIdentity(name->Path);
  const bool here = IsThisMachine(name->Host);
  struct stat st {};
  if (here && upz::StartsWith(name->Path, "/") && stat(name->Path.c_str(), &st) == 0)
    return LocalIdentity(name->Path);
  std::string path = name->Path;
  if (upz::StartsWith(path, "/")) path = std::filesystem::path(path).lexically_normal().string();
  return "server " + (here ? std::string("localhost") : upz::LowerCase(name->Host)) + "/" +
         std::to_string(name->Port ? name->Port : 3050) + ":" + path;
}

// Whether dir has room for bytes more; false with what is missing in *error.
bool RoomFor(const std::string& dir, std::uintmax_t bytes, const std::string& what,
             std::string* error) {
  struct statvfs fs {};
  if (statvfs(dir.c_str(), &fs) != 0) return true;  // unknown: the copy will say
  const std::uintmax_t room = static_cast<std::uintmax_t>(fs.f_bavail) * fs.f_frsize;
  if (room >= bytes) return true;
  constexpr std::uintmax_t kMB = 1024 * 1024;
  *error = what + " need " + std::to_string((bytes + kMB - 1) / kMB) + " MB in " + dir + ", " +
           std::to_string(room / kMB) + " MB free";
  return false;
}

// The lines of a worker's standard error that are its messages, without
// their "fbsync: ".
std::vector<std::string> Messages(const std::string& err) {
  std::vector<std::string> r;
  std::istringstream in(err);
  for (std::string l; std::getline(in, l);)
    if (upz::StartsWith(l, "fbsync: ")) r.push_back(l.substr(8));
  return r;
}

// A target's JSON document on one line: the worker's own (when it wrote one)
// with the target first and what happened to it last; else one made here
// with the worker's messages.
std::string TargetJson(const std::string& target, const std::string& command, int code,
                       const std::string& outcome, const std::string& workerOut,
                       const std::string& workerErr) {
  using nlohmann::ordered_json;
  ordered_json d;
  d["target"] = target;
  ordered_json own = ordered_json::parse(workerOut, nullptr, false);
  if (own.is_object()) {
    for (auto it = own.begin(); it != own.end(); ++it)
      if (it.key() != "target") d[it.key()] = it.value();
  } else {
    d["command"] = command;
  }
  d["exitCode"] = code;
  d["outcome"] = outcome;
  if (!own.is_object() || code == kError || code > 128) {
    std::vector<std::string> m = Messages(workerErr);
    if (!m.empty()) d["messages"] = m;
  }
  return d.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

int WorseExitCode(int a, int b) {
  return Rank(b) > Rank(a) ? b : a;
}

namespace {

// Whether this process was started as a worker by a run: the counts fd is a
// plain file whose first line is the token of the environment. (Whether that
// run still goes on is EndWithParent's to see.)
bool StartedAsWorker() {
  const char* p = std::getenv("FBSYNC_WORKER_PARENT");
  const char* fd = std::getenv("FBSYNC_WORKER_COUNTS_FD");
  const char* t = std::getenv("FBSYNC_WORKER_TOKEN");
  if (!p || !fd || !t || std::strcmp(fd, "3") != 0 || !*t) return false;
  char* end = nullptr;
  const long parent = std::strtol(p, &end, 10);
  if (*end || parent <= 0) return false;
  return FdStartsWithToken(kCountsFd, t);
}

}  // namespace

std::optional<WorkerPart> WorkerPartFromEnvironment() {
  const char* w = std::getenv("FBSYNC_WORKER");
  const char* m = std::getenv("FBSYNC_WORKER_MASTER");
  if (!w || !m || !*w || !*m) return std::nullopt;
  char* end = nullptr;
  unsigned long i = std::strtoul(w, &end, 10);
  if (*end || !StartedAsWorker()) return std::nullopt;
  return WorkerPart{i, m};
}

void EndWithParent() {
  const char* p = std::getenv("FBSYNC_WORKER_PARENT");
  if (!p || !*p || !WorkerPartFromEnvironment()) return;
  char* end = nullptr;
  const long parent = std::strtol(p, &end, 10);
  if (*end || parent <= 0) return;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The run may have ended before the line above took effect.
  if (getppid() != static_cast<pid_t>(parent)) raise(SIGTERM);
}

bool TargetsNamedOnce(const std::vector<std::string>& targets, std::string* error) {
  std::vector<std::string> ids;
  for (size_t i = 0; i < targets.size(); ++i) {
    ids.push_back(TargetIdentity(targets[i]));
    for (size_t k = 0; k < i; ++k)
      if (ids[k] == ids[i]) {
        *error = targets[i] == targets[k]
                     ? "the target " + targets[i] + " is named twice"
                     : "the targets " + targets[k] + " and " + targets[i] + " are one database";
        *error = upz::EscapeControlChars(*error) +
                 ": each target is worked on once, by one worker; nothing was run";
        return false;
      }
  }
  return true;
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
  const size_t n = run.Targets.size();
  // No more workers at once than there are targets.
  const int jobs =
      std::max(1, std::min({run.Jobs, kMaxJobs, static_cast<int>(std::min<size_t>(n, kMaxJobs))}));

  // Workers at the same time each read a copy of a local master: the
  // embedded engine of one process holds a database file for itself.
  std::vector<std::string> masters(jobs, run.Master);
  std::unique_ptr<ScratchFolder> copies;
  std::string error;
  auto name = ParseDatabaseName(run.Master, &error);
  if (jobs > 1 && name && name->Host.empty()) {
    std::vector<std::string> names;
    for (int k = 0; k < jobs; ++k) names.push_back("master-" + std::to_string(k + 1) + ".fdb");
    copies = std::make_unique<ScratchFolder>(names);
    if (!copies->Make(&error)) {
      err << "fbsync: " << error << "\n";
      return kError;
    }
    // Room for every copy first: a copy cut short by a full disk fails its
    // worker with the engine's words, long after the cause.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(run.Master, ec);
    const std::string where = std::filesystem::path(copies->Path()).parent_path().string();
    if (!ec && !RoomFor(where, size * jobs,
                        "the " + std::to_string(jobs) + " copies of the master for " +
                            std::to_string(jobs) + " targets worked on at once",
                        &error)) {
      err << "fbsync: " << upz::EscapeControlChars(error)
          << "; make room there, set TMPDIR to a folder with room, or give a smaller --jobs; "
             "nothing was run\n";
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
  baseEnv.push_back(kWorkerParent + std::to_string(getpid()));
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
  // With --format json the documents come in the order the targets were
  // named: each is printed once it and those before it are there.
  std::vector<std::optional<std::string>> documents(n);
  size_t documented = 0;
  auto printDocuments = [&] {
    for (; documented < n && documents[documented]; ++documented) out << *documents[documented];
    out.flush();
  };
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
      // The token, in the environment and as the first line of the counts
      // file that only this run made: the worker's proof that it is one.
      const std::string token = RandomToken();
      env.push_back(kWorkerToken + token);
      if (w.counts->f) {
        std::fputs((token + "\n").c_str(), w.counts->f);
        std::fflush(w.counts->f);
      }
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
        const std::string message = upz::EscapeControlChars(run.Targets[w.index]) +
                                    ": cannot start a worker: " + std::strerror(rc);
        err << "fbsync: " << message << "\n";
        if (run.Json) {
          documents[w.index] = TargetJson(run.Targets[w.index], run.Command, kError,
                                          Meaning(kError), "", "fbsync: " + message);
          printDocuments();
        } else {
          out << "fbsync: " << upz::EscapeControlChars(run.Targets[w.index])
              << ": exit 1 (error)\n";
        }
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

    // Its output as one block; with --format json its document, naming the
    // target and what happened to it, on one line.
    std::string text = w.out->Read();
    const std::string errText = w.err->Read();
    const bool json = run.Json;
    if (json)
      documents[w.index] =
          TargetJson(run.Targets[w.index], run.Command, code, Meaning(code), text, errText);
    else
      out << text;
    err << errText;
    int statements = -1, failed = 0;
    // The token's line first, then the worker's.
    const std::string counts = w.counts->Read();
    const size_t line = counts.find('\n');
    if (line != std::string::npos)
      std::sscanf(counts.c_str() + line + 1, "%d %d", &statements, &failed);
    std::string outcome = "fbsync: " + upz::EscapeControlChars(run.Targets[w.index]) + ": exit " +
                          std::to_string(code) + " (" + Meaning(code) + ")";
    if (statements >= 0 && code != kError)
      outcome += ", " + std::to_string(statements) + " statement(s), " + std::to_string(failed) +
                 " failed";
    (json ? err : out) << outcome << "\n";
    err.flush();
    printDocuments();
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  if (gSignal) {
    const std::string notStarted = "not started (ended by signal " + std::to_string(gSignal) + ")";
    for (size_t k = next; k < n; ++k) {
      if (run.Json)
        documents[k] = TargetJson(run.Targets[k], run.Command, 128 + gSignal, notStarted, "", "");
      (run.Json ? err : out) << "fbsync: " << upz::EscapeControlChars(run.Targets[k]) << ": "
                             << notStarted << "\n";
    }
    worst = WorseExitCode(worst, 128 + gSignal);
  }
  // A worker that could no longer be waited for: its target still gets its document.
  for (size_t k = 0; run.Json && k < n; ++k)
    if (!documents[k]) {
      documents[k] = TargetJson(run.Targets[k], run.Command, kError,
                                "no outcome: its worker could not be waited for", "", "");
      worst = WorseExitCode(worst, kError);
    }
  printDocuments();
  return worst;
}

}  // namespace fbsync
