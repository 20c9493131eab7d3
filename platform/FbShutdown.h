// Who else works in a database, and Firebird's own shutdown of it.
//
// A run that changes a database's structure wants it to itself: a column
// rebuilt while another attachment still inserts into the old column loses
// that value, and a trigger made inactive for a copy is skipped by everyone
// else meanwhile. Firebird's single-user shutdown (what "gfix -shut single"
// does, asked of the service manager here) keeps every other attachment out:
// only one attachment, by SYSDBA or the database's owner, may then be made.
//
// Measured on Firebird 3.0 and 5.0 servers:
// - The shutdown with "attachments 0" fails ("database shutdown unsuccessful")
//   while any attachment is there, ours too; it takes about two seconds
//   either way. So every attachment of ours is closed before it is asked.
// - A forced shutdown (a grace time in seconds) cuts off whoever is still
//   attached when the grace ends: their uncommitted work is rolled back and
//   their next call gets "connection shutdown".
// - In single mode a second attachment gets "database ... shutdown"; the
//   service's return to normal mode needs an attachment too and fails the
//   same way while ours is open: it is asked after ours are closed.
// - A login that is neither SYSDBA nor the owner gets "no permission for
//   shutdown access to database ...".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FbAccess.h"

// One attachment to a database as MON$ATTACHMENTS shows it.
struct TFbAttachmentInfo {
  std::int64_t Id = 0;
  std::string User;
  std::string RemoteAddress;  // empty for a local (embedded) attachment
  std::string RemoteProcess;  // the program's path, when the client said it
  std::int64_t RemotePid = 0;
  std::string Since;  // "YYYY-MM-DD HH:MM:SS", the server's local time
};

// The attachment in one line, English: "SYSDBA from 127.0.0.1 (isql-fb,
// process 1234) since 2026-12-14 13:55:31".
std::string DescribeAttachment(const TFbAttachmentInfo& a);

// Firebird's shutdown modes (MON$DATABASE.MON$SHUTDOWN_MODE).
enum class TFbShutdownMode { Online = 0, Multi = 1, Single = 2, Full = 3 };
const char* ShutdownModeName(TFbShutdownMode m);  // "online", "multi", "single", "full"

// What a look at the database found: its mode and everyone else attached
// (user attachments only; the engine's own are left out). Opens its own
// attachment (name, client library and login of db) and closes it again.
// Raises EFbError when the database cannot be opened; one that is shut down
// and held by someone else fails with Firebird's "database ... shutdown".
struct TFbDatabaseUse {
  TFbShutdownMode Mode = TFbShutdownMode::Online;
  std::vector<TFbAttachmentInfo> Others;
};
TFbDatabaseUse FbDatabaseUse(const TFbDatabase& db);

// Puts db's database into single-user shutdown through the service manager.
// graceSeconds < 0: only when nobody is attached (fails otherwise, changing
// nothing); >= 0: whoever is still attached after that many seconds is cut
// off. Raises EFbError with Firebird's reason (HasGdsCode(isc_shutfail) when
// others stayed).
void FbShutdownSingle(const TFbDatabase& db, int graceSeconds);

// Brings db's database back to normal (online) mode. Raises EFbError.
void FbBringOnline(const TFbDatabase& db);

// True when the error says the database is shut down (isc_shutdown) or that
// the shutdown found others still there (isc_shutfail).
bool FbIsShutdownError(const EFbError& e);
// True when the login may not shut the database down.
bool FbIsShutdownRefused(const EFbError& e);

// Called by the access layer when an attach to databaseName was refused
// because the database is shut down: while this process holds that database
// (TFbExclusive), someone else took its one place for a moment; waits a
// little and answers true (attach again) for up to a minute since the first
// refusal, else false.
bool FbWaitForHeldDatabase(const std::string& databaseName);
