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

// The name a database has for its engine (the path on a server, the local
// path otherwise) and the service manager to ask for its copy.
struct TFbServiceTarget {
  std::string ServiceManager;  // "service_mgr", or "host/port:service_mgr"
  std::string DatabasePath;    // the database's path as its engine opens it
  bool Remote = false;
};
TFbServiceTarget FbServiceTarget(const std::string& databaseName);

// Makes the copy of db's database (DBName, LibraryName and the
// user and password of DBParams, overridden by ISC_USER / ISC_PASSWORD as for
// an attach) into backupFile: a local path for a local database, a path on
// the server for a database on a server. db need not be connected. Raises
// EFbError naming the database, the copy and Firebird's reason when the copy
// cannot be made; a partial local copy is removed then. A local backupFile
// that exists already is refused and left as it is.
void FbMakeCopy(const TFbDatabase& db, const std::string& backupFile);

// Free bytes for an unprivileged writer in the folder (statvfs), or -1 with
// errno set when the folder cannot be examined.
std::int64_t FbFreeBytes(const std::string& folder);

// For a local database: raises EFbError, saying how many bytes are needed
// and free, when the folder of backupFile has less free space than the
// database file takes (a copy holds at most every page of the file). Nothing
// is checked for a database on a server, whose disk cannot be looked at.
void FbCheckRoomForCopy(const std::string& databaseName, const std::string& backupFile);
