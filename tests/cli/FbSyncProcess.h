// fbsync started as a program by the tests: its exit, its output, and the
// test-only stops that put a run between two of its statements.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fbsynctest {

struct Result {
  int exitCode = -1;  // 128 + signal when it died of one
  bool hung = false;  // still running at the limit, and killed
  std::string out, err;
  std::string All() const { return out + err; }
};

struct RunOptions {
  // Extra environment entries ("NAME=value"; "NAME=" removes NAME).
  std::vector<std::string> env;
  // The run is killed (and reported hung) when it is still going after this
  // many seconds: a safety net that keeps a blocked run from holding the test
  // program, not a measure of speed.
  int limitSeconds = 600;
  // Called each time the program stops itself (FBSYNC_TEST_STOP_AFTER); the
  // program is continued when it returns.
  std::function<void()> onStopped;
  // A signal sent to the program each time it stops itself, before it is
  // continued (0: none); it then meets the signal between two statements.
  int signalWhenStopped = 0;
  // Called with the program's process id each time it stops itself.
  std::function<void(int pid)> onStoppedPid;
  // A command the program is started through (its arguments, then fbsync's
  // path and arguments follow), e.g. {"unshare", "-m", ...}; looked up in PATH.
  std::vector<std::string> prefix;
  // Called with the program's process id once it has started, before the
  // wait for its end.
  std::function<void(int pid)> onStarted;
};

// Starts $FBSYNC (else "fbsync") with the arguments and waits for it.
Result RunFbSync(const std::vector<std::string>& args, const RunOptions& options = {});
inline Result RunFbSync(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  RunOptions o;
  o.env = env;
  return RunFbSync(args, o);
}

std::string Slurp(const std::string& path);
bool Contains(const std::string& s, const std::string& part);
// How many times part occurs in s.
int Count(const std::string& s, const std::string& part);

// The temporary databases of master builds in a server folder.
std::set<std::string> MasterBuilds(const std::string& dir);
// Those of them not in before that stay: the server folder is shared by the
// tests running at once, whose own builds come and go, so a new one counts
// as left behind only while it is still there after a minute.
std::set<std::string> MasterBuildsLeft(const std::string& dir, const std::set<std::string>& before);

}  // namespace fbsynctest
