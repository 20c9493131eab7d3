// A database to itself for the length of a structure change: others are
// waited for, then the database is held in Firebird's single-user shutdown
// (FbShutdown.h) and brought back online at the end whatever happened.
//
// - Release (and the destructor) bring it online; every attachment of the
//   caller must be closed by then (the return to normal mode attaches).
// - Single-user shutdown still lets in one attachment by SYSDBA or the
//   owner: another client with such a login may take that place in the
//   instant between two attachments of the run. An attach of the run that is
//   refused then is tried again (FbWaitForHeldDatabase) until that client
//   has gone. The script's statements run on one attachment (Firebird 3 and
//   later: a RECONNECT is put off until an object is found in use), so the
//   changes themselves have no such instant between them.
// - SIGINT and SIGTERM under a TFbInterruptGuard: the stop closes every
//   attachment, then brings the database online before the process ends.
// - A process killed outright (SIGKILL, a power cut) leaves it shut down: the
//   next run finds it so (RecoverLeftShutdown) and brings it online first.
//
// A local database is not shut down: the embedded engine (ServerMode Super)
// locks the file for the process that opened it, and another program gets
// "Database already opened with engine instance, incompatible with current".
// The run holds it that way; asking this process's engine for a shutdown
// would only add service threads to it (a worker stopped between two
// statements could stop one of them inside a lock every embedded user of
// the lock folder needs).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FbShutdown.h"

struct TFbExclusiveSettings {
  int WaitSeconds = 60;        // how long others get to leave
  int ProgressSeconds = 5;     // a progress report at most this often
  int ForceGraceSeconds = -1;  // < 0: never forced out; else their grace time
};

class TFbExclusive {
 public:
  enum TResult {
    Held,          // the database is in single-user shutdown, ours
    OthersStayed,  // others were still there when the wait ended; nothing changed
    Refused,       // the login may not shut the database down; nothing changed
  };

  // The database to hold: db's name, client library and login are copied.
  explicit TFbExclusive(const TFbDatabase& db);
  ~TFbExclusive();
  TFbExclusive(const TFbExclusive&) = delete;
  TFbExclusive& operator=(const TFbExclusive&) = delete;

  // Before anything else: when the database is shut down and nobody is
  // attached to it (an earlier run ended without bringing it online), brings
  // it online and returns the mode it was in; otherwise returns Online and
  // changes nothing. Raises EFbError when it cannot be opened, also when it
  // is shut down and someone else holds it.
  TFbShutdownMode RecoverLeftShutdown();

  // Who else is attached now.
  TFbDatabaseUse Look() const;

  // Waits for the others to leave (waiting is told their list and the
  // seconds left, at most every ProgressSeconds), then puts the database
  // into single-user shutdown. With a grace time, those still there when the
  // wait ends are cut off after it (forced is told them). stayed receives
  // those who stayed (OthersStayed) or were cut off (Held); reason why the
  // shutdown was refused (Refused). Raises EFbError on any other failure.
  TResult Acquire(const TFbExclusiveSettings& settings,
                  const std::function<void(const std::vector<TFbAttachmentInfo>&, int)>& waiting,
                  std::vector<TFbAttachmentInfo>* stayed, std::string* reason);

  // In single-user shutdown (a database on a server); a local database is
  // held by this process's engine alone (Acquire returned Held, IsHeld false).
  bool IsHeld() const { return fHeld; }
  bool HeldByEngine() const { return fLocal; }
  // Brings the database online when it is held; "" when done (or nothing to
  // do), else Firebird's reason (the database is then left shut down). Tried
  // for half a minute: an attachment being closed may still count, and a
  // SYSDBA or owner login of someone else may hold the one place a moment.
  std::string Release() noexcept;

 private:
  std::shared_ptr<TFbDatabase> fDb;
  bool fHeld = false;
  bool fLocal = false;
  int fStopWork = 0;
};
