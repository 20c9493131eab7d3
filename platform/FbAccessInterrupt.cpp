#include "platform/FbAccessInterrupt.h"

#include <fcntl.h>
#include <ibase.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/FbClient.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

std::atomic<int> gSignal{0};         // the first signal that came
std::atomic<bool> gGuarding{false};  // a guard is installed
std::atomic<bool> gStopping{false};  // the stop is under way
int gPipe[2] = {-1, -1};             // the handler wakes the watcher here
struct sigaction gOld[2];            // the handlers before the guard
bool gInstalled[2] = {false, false};

int SlotOf(int sig) {
  return sig == SIGINT ? 0 : 1;
}

// Ends the process by the signal through the handler that was there before the
// guard: with it its clean-up runs, and the signal's default action follows.
[[noreturn]] void EndBySignal(int sig) {
  const int slot = SlotOf(sig);
  if (gInstalled[slot]) sigaction(sig, &gOld[slot], nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  // A previous handler that returned: the default action.
  signal(sig, SIG_DFL);
  raise(sig);
  _exit(128 + sig);
}

void OnSignal(int sig) {
  const int saved = errno;
  int none = 0;
  if (!gSignal.compare_exchange_strong(none, sig)) {
    // The second signal: no more waiting.
    const int slot = SlotOf(sig);
    if (gInstalled[slot]) sigaction(sig, &gOld[slot], nullptr);
    // Delivered as soon as this handler returns.
    raise(sig);
    errno = saved;
    return;
  }
  const char b = static_cast<char>(sig);
  if (write(gPipe[1], &b, 1) < 0) {
    // The watcher cannot be woken: the next access-layer call still stops.
  }
  errno = saved;
}

void Watch() {
  for (;;) {
    char b = 0;
    const ssize_t n = read(gPipe[0], &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || b == 0) return;  // the guard ends
    fbclient::CancelRunningStatements();
  }
}

std::thread* gWatcher = nullptr;

std::mutex gStopWorkLock;
std::map<int, std::function<void()>> gStopWork;  // by the number FbAddStopWork gave
int gLastStopWork = 0;

// Firebird's client library puts its own SIGINT and SIGTERM handler in front
// of ours at the first attach: it shuts every connection down at once
// ("connection shutdown") and may end the process while the roll-back of ours
// runs. While a guard lives that shutdown is refused; Firebird's handler then
// passes the signal on to ours. (A callback that answers non-zero refuses.)
int RefuseSignalShutdown(const int reason, const int /*mask*/, void* /*arg*/) {
  return reason == fb_shutrsn_signal && gGuarding.load() ? 1 : 0;
}

void RegisterShutdownCallback() {
  static const bool registered = [] {
    ISC_STATUS_ARRAY status{};
    fb_shutdown_callback(status, RefuseSignalShutdown, fb_shut_confirmation, nullptr);
    return true;
  }();
  (void)registered;
}

}  // namespace

TFbInterruptGuard::TFbInterruptGuard() {
  if (gGuarding.exchange(true)) throw std::logic_error("TFbInterruptGuard: one guard at a time");
  RegisterShutdownCallback();
  if (pipe2(gPipe, O_CLOEXEC) != 0) {
    gGuarding = false;
    throw std::runtime_error(std::string("Cannot make the pipe of the signal watcher: ") +
                             std::strerror(errno));
  }
  gWatcher = new std::thread(Watch);
  for (int sig : kSignals) {
    const int slot = SlotOf(sig);
    sigaction(sig, nullptr, &gOld[slot]);
    gInstalled[slot] = false;
    if (!(gOld[slot].sa_flags & SA_SIGINFO) && gOld[slot].sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = OnSignal;
    sigemptyset(&act.sa_mask);
    for (int other : kSignals) sigaddset(&act.sa_mask, other);
    act.sa_flags = SA_RESTART;
    sigaction(sig, &act, nullptr);
    gInstalled[slot] = true;
  }
}

TFbInterruptGuard::~TFbInterruptGuard() {
  FbCheckInterrupt();
  for (int sig : kSignals) {
    const int slot = SlotOf(sig);
    if (gInstalled[slot]) sigaction(sig, &gOld[slot], nullptr);
    gInstalled[slot] = false;
  }
  const char quit = 0;
  if (write(gPipe[1], &quit, 1) < 0) close(gPipe[1]), gPipe[1] = -1;
  gWatcher->join();
  delete gWatcher;
  gWatcher = nullptr;
  for (int& fd : gPipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  // A signal that came after the last check: carried out by the old handlers.
  if (const int sig = gSignal.load()) EndBySignal(sig);
  gGuarding = false;
}

int FbInterruptSignal() {
  return gSignal.load();
}

void FbCheckInterrupt() {
  const int sig = gSignal.load();
  if (sig == 0 || gStopping.exchange(true)) return;
  fbclient::AbandonAttachments();
  const char* name = sig == SIGINT ? "SIGINT" : "SIGTERM";
  const std::string line = std::string("Stopped by ") + name +
                           ": the running statement was cancelled, its transaction rolled back "
                           "and every database closed; nothing was committed after the signal.\n";
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
  }
  std::map<int, std::function<void()>> work;
  {
    std::lock_guard lock(gStopWorkLock);
    work.swap(gStopWork);
  }
  for (auto& [id, w] : work) {
    try {
      w();
    } catch (...) {
      // The process ends by the signal all the same.
    }
  }
  EndBySignal(sig);
}

int FbAddStopWork(std::function<void()> work) {
  std::lock_guard lock(gStopWorkLock);
  gStopWork.emplace(++gLastStopWork, std::move(work));
  return gLastStopWork;
}

void FbRemoveStopWork(int id) {
  std::lock_guard lock(gStopWorkLock);
  gStopWork.erase(id);
}
