// Several targets for one master: each target is worked on by a worker, the
// program itself started again for that one target, up to N at a time. The
// master is built (a script or a dump folder) once, before the workers start.
// Each worker's output is printed as a block when it ends, then its outcome
// line; the exit code of the run is the worst of the workers'.
//
// A worker is told its part through the environment (internal, not for users):
//   FBSYNC_WORKER=<index of its target>   FBSYNC_WORKER_MASTER=<master database>
//   FBSYNC_WORKER_COUNTS_FD=<fd>          where it writes "<statements> <failed>"
//   FBSYNC_WORKER_PARENT=<process id>     the run it belongs to, which it ends with
//   FBSYNC_WORKER_TOKEN=<random hex>      the first line of that fd's file
// The file behind the fd is an unnamed one its parent made and wrote the token
// into: a process that was not started so (variables left in a shell, typed by
// hand) is no worker and runs as the command line says.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

class TCustomSQLExec;

namespace fbsync {

// The part of this process when it is a worker started by its parent's
// RunTargets; nullopt otherwise, whatever the variables say.
struct WorkerPart {
  size_t Index = 0;    // of the target in the target list
  std::string Master;  // the master database to read instead of MASTER
};
std::optional<WorkerPart> WorkerPartFromEnvironment();

// A worker ends with the run that started it, however that ends (also by
// SIGKILL): it is sent SIGTERM then, and stops as on Ctrl+C, rolling back
// what it had not committed. Called by a worker as it starts; a worker whose
// run is gone already ends at once.
void EndWithParent();

// Whether each target is named once; false with the message in *error when
// two names stand for the same database as far as can be known without
// connecting: the same local file (by device and inode, through symbolic
// links and relative paths), or the same server (host name in any letter
// case, the names of this machine as one, port 3050 when none is given) and
// path. A file of this machine named through this machine's server is the
// local file.
bool TargetsNamedOnce(const std::vector<std::string>& targets, std::string* error);

// A worker writes how many statements its script held (diff) or ran
// (apply, exec) and how many failed; nothing outside a worker.
void ReportWorkerCounts(const TCustomSQLExec& script);

struct TargetsRun {
  std::vector<std::string> Arguments;  // the program's arguments as given (argv[1..])
  std::string Master;                  // the master database (built already when it was a script)
  std::vector<std::string> Targets;
  int Jobs = 1;
  std::string Password;  // --password, passed to workers through their environment
  std::string Command;   // diff, apply
  bool Json = false;     // --format json: a document per target, in the order named
};

// Runs a worker per target, Jobs at a time; returns the worst exit code.
int RunTargets(const TargetsRun& run, std::ostream& out, std::ostream& err);

// The worse of two exit codes: a signal (128+N), then 1 (error), 3 (statements
// failed), 4 (the target still differs), 2 (differences found), 0.
int WorseExitCode(int a, int b);

}  // namespace fbsync
