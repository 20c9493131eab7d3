// A copy of a whole database made by Firebird itself, through the services
// interface, by the engine that owns the database file.
//
// - A local database (a name without a host) is copied by the embedded engine
//   inside this process (its service manager, "Providers=Engine12") with
//   nbackup, level 0: the copy is taken under nbackup's lock, so other
//   attachments may go on writing (into the lock's delta file) and the copy is
//   the database as it was when the lock was taken. It holds every page;
//   "nbackup -R DATABASE COPY" makes a database file of it again (the copy
//   cannot be attached as it is).
// - A database on a server ("host:path", "host/port:path") is copied by that
//   server into a file on its own disk with gbak (a logical backup of one
//   snapshot transaction): the backup file name is a path on the server, and
//   "gbak -c COPY DATABASE" restores it. Not nbackup there: a Firebird 3
//   server whose nbackup service fails (the file cannot be made, the disk
//   fills) stops answering every client.
#pragma once

#include <cstdint>
#include <string>

#include "platform/FbAccess.h"
#include "platform/FbClient.h"

// The name a database has for its engine (the path on a server, the local
// path otherwise) and the service manager to ask for its copy.
struct TFbServiceTarget {
  std::string ServiceManager;  // "service_mgr", or "host/port:service_mgr"
  std::string DatabasePath;    // the database's path as its engine opens it
  bool Remote = false;
};
TFbServiceTarget FbServiceTarget(const std::string& databaseName);

// The login for a service or an attachment of db's own: ISC_USER and
// ISC_PASSWORD over the user and password of db's parameters.
std::string FbLoginUser(const TFbDatabase& db);
std::string FbLoginPassword(const TFbDatabase& db);

// Attaches to target's service manager with db's login: names in UTF-8, the
// embedded engine for a local database, db's connect timeout for a server.
// The caller holds a TUtf8Locale over it and the service's work (names reach
// the engine in the process's locale).
Firebird::IService* FbAttachServiceManager(fbclient::TClient& c,
                                           Firebird::ThrowStatusWrapper* status,
                                           const TFbDatabase& db, const TFbServiceTarget& target);

// Whether a copy may be written under a name: only a plain new file may be.
struct TFbCopyName {
  enum TState {
    Free,     // nothing of that name exists
    Taken,    // something of that name exists (a file, a folder, a device, a link)
    Refused,  // not a name for a copy, or not known to be free
  };
  TState State = Free;
  std::string Reason;  // why it may not be used, in the user's terms
};

// Checks backupFile as the name of db's copy. Refused everywhere: an empty
// name, "stdout" and "-" (which Firebird's tools take for standard output)
// and control characters. Locally the name is looked at without following a
// symbolic link: anything there, a dangling link too, is Taken. On a server
// the name must be a full path, and the server is asked to open it as a
// database: it is Free only when the server says that no such file exists
// (Taken when it opens or reads it; Refused when it cannot tell, e.g. the
// folder is not readable or not allowed to it).
TFbCopyName FbCheckCopyName(const TFbDatabase& db, const std::string& backupFile);

// Makes the copy of db's database (DBName, LibraryName and the
// user and password of DBParams, overridden by ISC_USER / ISC_PASSWORD as for
// an attach) into backupFile: a local path for a local database, a path on
// the server for a database on a server. db need not be connected. Raises
// EFbError naming the database, the copy and the reason when the copy cannot
// be made: a name FbCheckCopyName does not find Free, no room for a local
// copy (FbCheckRoomForCopy), or Firebird's failure.
//
// A local copy is written into a private folder beside backupFile
// (".partial-copy-XXXXXX") and moved to its name only when complete, without
// replacing anything that took the name meanwhile; a failed copy removes that
// folder and nothing else. Nothing but backupFile is left behind, unless the
// process is killed outright while copying.
void FbMakeCopy(const TFbDatabase& db, const std::string& backupFile);

// True when the file is a complete-looking local copy made by FbMakeCopy
// (nbackup level 0): a Firebird database header page whose backup state is
// the one nbackup leaves in its copies, and a whole number of pages. fd is
// an open descriptor of the file (read from its start, not moved).
bool FbLooksLikeLocalCopy(int fd);

// Free bytes for an unprivileged writer in the folder (statvfs), or -1 with
// errno set when the folder cannot be examined.
std::int64_t FbFreeBytes(const std::string& folder);

// For a local database: raises EFbError, saying how many bytes are needed
// and free, when the folder of backupFile has less free space than the
// database file takes (a copy holds at most every page of the file). Nothing
// is checked for a database on a server, whose disk cannot be looked at.
void FbCheckRoomForCopy(const std::string& databaseName, const std::string& backupFile);

// Free space a local copy needs beside the database: while nbackup copies it,
// the database is in backup mode and every page written goes into its delta
// file ("<database>.delta"); an engine that cannot write that file fails
// badly (the embedded engine of Firebird 3 can crash), so room for it is
// asked for before the copy starts.
constexpr std::int64_t kFbDeltaRoom = 1024 * 1024;

// For a local database: raises EFbError, saying how many bytes are needed and
// free, when the database's folder has less than kFbDeltaRoom free. Nothing is
// checked for a database on a server.
void FbCheckRoomForDelta(const std::string& databaseName);

// The backup state of db's database (connected): MON$BACKUP_STATE, 0 normal,
// 1 in backup mode (nbackup's lock, changes going into the delta file), 2
// merging the delta back.
int FbBackupState(TFbDatabase& db);

// Ends backup mode of db's database (connected): ALTER DATABASE END BACKUP,
// which merges the delta file into the database and removes it.
void FbEndBackupMode(TFbDatabase& db);
