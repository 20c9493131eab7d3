// Stopping the database work on SIGINT and SIGTERM without leaving a damaged
// database behind.
//
// While a TFbInterruptGuard lives, the first SIGINT or SIGTERM does not end the
// process at once. The handler only notes the signal and wakes a watcher thread
// (through a pipe); the watcher asks Firebird to cancel the statement that runs
// on every connected database (fb_cancel_raise). The thread that does the
// database work stops at its next call into the access layer (the call whose
// statement was cancelled returns with Firebird's "operation was cancelled",
// and the next prepare, execute, fetch, commit, transaction start, connect or
// disconnect stops): every active transaction is rolled back, every attachment
// detached, a line on standard error says so, and the process then ends by the
// same signal through the handler that was in place before the guard (or the
// signal's default action), so that its parent sees the usual status. Nothing
// is committed once the signal has come.
//
// A second signal ends the process at once, the same way, without waiting for
// the roll-back.
//
// Firebird's client library installs a SIGINT/SIGTERM handler of its own at
// the first attach, in front of this one, that would shut every connection
// down at once; while a guard lives that shutdown is refused (a shutdown
// callback), and Firebird's handler passes the signal on to the guard's.
//
// A signal that is ignored when the guard starts stays ignored. The guard's
// end puts the earlier handlers back; a stop that was asked for and not yet
// carried out is carried out then.
#pragma once

#include <functional>

// Installs the handlers and starts the watcher; one guard at a time.
class TFbInterruptGuard {
 public:
  TFbInterruptGuard();
  ~TFbInterruptGuard();
  TFbInterruptGuard(const TFbInterruptGuard&) = delete;
  TFbInterruptGuard& operator=(const TFbInterruptGuard&) = delete;
};

// The signal that asked for the stop, 0 while none came.
int FbInterruptSignal();

// When a stop was asked for: rolls back and detaches every connected database
// and ends the process by the signal. Otherwise returns at once. Called by the
// access layer before each of its operations; callers with long work of their
// own between database calls may call it too.
void FbCheckInterrupt();

// Work that a stop carries out after every database was closed and before the
// process ends by the signal (a temporary database made on a server is
// dropped there). Each runs once, in the order added, on the thread that
// stops; a second signal ends the process without it. Returns the number to
// remove it with once it is no longer needed.
int FbAddStopWork(std::function<void()> work);
void FbRemoveStopWork(int id);
