// Private scratch databases and folders, and what a database was created
// with: the pieces that reading a database's schema through a comparison with
// an empty one (the dump, dbcDump.h) and building a master script need.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TSyncLogin;
class TFbDatabase;

namespace fbsync {

// What a master argument names.
enum class MasterKind { Database, Script, Folder };
// An existing folder is a dump folder, an existing file ending in ".sql" a
// script; anything else a database name.
MasterKind KindOfMaster(const std::string& text);

// The file that lists a dump's files in creation order, one relative path a line.
inline constexpr const char* kDumpOrderFile = "order.txt";

// The default character set and dialect a database was created with.
struct DatabaseDefaults {
  std::string CharSet = "NONE";
  int Dialect = 3;
  // The major version of its on-disk structure (12: Firebird 3.0, 13: 4.0 or
  // 5.0), and for a database on a server of 4.0 or later its file as the
  // server names it (MON$DATABASE_NAME; empty otherwise).
  int ODSMajor = 0;
  std::string FileOnServer;
};
// Reads them from a database; nullopt with the reason in *error.
std::optional<DatabaseDefaults> ReadDatabaseDefaults(const TSyncLogin& login, std::string* error);
// The login's database, opened with its user, password and role where given;
// throws the access layer's error when it cannot be opened.
std::unique_ptr<TFbDatabase> OpenLogin(const TSyncLogin& login);

// A private folder (mode 0700) under $TMPDIR (else /tmp) for a few files of
// names fixed beforehand. It is removed with them at destruction, and by a
// small watchdog process when this process ends any other way (killed,
// crashed).
class ScratchFolder {
 public:
  explicit ScratchFolder(std::vector<std::string> names = {"master.fdb", "master.sql", "isql.log",
                                                           "empty.fdb"})
      : fNames(std::move(names)) {}
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Makes the folder and starts the watchdog; false with the reason.
  bool Make(std::string* error);
  const std::string& Path() const { return fPath; }
  // Path() + "/" + name; name must be one of the names it was made with.
  std::string File(const std::string& name) const { return fPath + "/" + name; }

 private:
  std::vector<std::string> fNames;
  std::string fPath;
  int fWatchWrite = -1;
  pid_t fWatchdog = -1;
};

// Copies a local database file while holding an embedded attachment to it,
// which keeps every other process from writing it meanwhile; false with the
// reason.
bool CopyDatabase(const std::string& from, const std::string& to, std::string* error);

// Creates an empty database at path with the embedded engine; false with the
// reason.
bool CreateScratchDatabase(const std::string& path, const DatabaseDefaults& defaults,
                           std::string* error);

// A temporary database on a Firebird server, in the folder of one of that
// server's databases, under a name of its own ("fbsync-master-" and 16
// random hexadecimal digits, ".fdb"): the server surely holds databases
// there, and a database path it is allowed to open (DatabaseAccess) is
// allowed beside it. Made with the login of that database, dropped at
// destruction, and also when a SIGINT or SIGTERM stops the run (not when
// the process is killed outright).
class ServerScratchDatabase {
 public:
  ServerScratchDatabase() = default;
  ~ServerScratchDatabase();
  ServerScratchDatabase(const ServerScratchDatabase&) = delete;
  ServerScratchDatabase& operator=(const ServerScratchDatabase&) = delete;

  // Creates it beside the database of beside (whose file on its server is
  // defaults.FileOnServer), with defaults' character set and dialect; false
  // with the reason, naming the server and the path.
  bool Create(const TSyncLogin& beside, const DatabaseDefaults& defaults, std::string* error);
  // The remote name ("host/port:path"); empty before Create.
  const std::string& Name() const { return fName; }
  const std::string& User() const { return fUser; }
  const std::string& Password() const { return fPassword; }
  const std::string& Role() const { return fRole; }
  // Drops it now; false with the reason. Nothing to do when it is gone.
  bool Drop(std::string* error);

 private:
  std::string fName, fUser, fPassword, fRole;
  int fStopCleanup = 0;
};

// The strings as the null-terminated array of pointers that exec and
// posix_spawn take; valid while the strings live and are not changed.
std::vector<char*> NullTerminated(std::vector<std::string>& strings);

}  // namespace fbsync
