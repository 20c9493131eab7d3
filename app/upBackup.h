// The copy of the customer database that the update run makes before it
// changes anything in it: the way back when the structure update goes wrong.
//
// A local database is copied by the embedded engine (nbackup, level 0) into
// DATA/backup/ZEM-<yyyymmdd>-<hhmmss>.nbk beside it, after checking that the
// folder's free space holds the whole database file; the copy just made and
// the two newest other copies there (by the time in their names) are kept,
// older ones removed: only this program's copies (their names and an nbackup
// copy's header), never through a symbolic link. The copy is made by a process
// of its own (the program started again, see RunCopyProcessIfStarted), so
// that an engine that fails badly in it (a crash on a full disk) does not
// take the run with it; the database is never left in backup mode by a
// failed copy, and one left so by an earlier run is taken out of it first. A database on a server
// is copied by the server (gbak through its services) into the database's own folder on the server,
// ZEM-<yyyymmdd>-<hhmmss>.fbk, under a name the server says is free: the updater cannot reach that
// disk, so neither its free space nor the older copies there can be looked at.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/FbAccess.h"

// The copy could not be made; the message says why.
class EBackupError : public Exception {
 public:
  using Exception::Exception;
};

// How many copies of the local database are kept.
constexpr int kKeptBackups = 3;

struct TBackupContext {
  // The customer database: name, client library and credentials set, not
  // connected. It is opened once (and closed) to make sure it can be reached
  // before the copy is asked for.
  TFbDatabase* Database = nullptr;
  // For a local database: the folder of its copies (made when missing).
  std::string LocalFolder;
  // For a database on a server: the database's folder on the server, ending
  // in a delimiter.
  std::string ServerFolder;
  // The run's log.
  std::function<void(const std::string&)> Log;
  // The moment in the copy's name (the run's start by default: now).
  std::time_t When = 0;
  // The program that makes a local copy in a process of its own: this
  // program (ExecutablePath()), whose main calls RunCopyProcessIfStarted
  // first. Empty: the copy is made in this process.
  std::string CopyProgram;
};

// In a process that BackupCustomerDatabase started to make a local copy:
// makes it and ends the process (0: made, 1: not, the reason written where
// the run reads it). In any other process returns at once: the variables of
// that mode left in an environment make no copy process.
void RunCopyProcessIfStarted();

// What the run logs when it finds the database in backup mode left by an
// earlier run and ends it.
extern const char* const kBackupModeEndedLine;

// The copy's file name: "ZEM-" date "-" time, ".nbk" (local) or ".fbk"
// (server), in local time.
std::string BackupFileName(std::time_t when, bool onServer);

// This program's copies in the folder, oldest first by the time in their
// names: named as BackupFileName names them, plain files (not symbolic links)
// that hold an nbackup copy. None when the folder is a symbolic link.
std::vector<std::string> LocalBackups(const std::string& folder);

// Makes the copy under a name nothing holds, logs where it is, removes local
// copies beyond the last kKeptBackups (never the one just made), and returns
// the copy's name (a path on the server for a database there) once it is
// there. Raises EBackupError when the copy cannot be made or is not there
// afterwards; nothing of a failed copy is left in the local folder, and a
// local database is not left in backup mode. A local database found in backup
// mode (a copy of an earlier run that died) is first taken out of it, merging
// its delta file, and kBackupModeEndedLine is logged.
std::string BackupCustomerDatabase(const TBackupContext& c);
