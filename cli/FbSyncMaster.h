// The wanted schema given as a script or a dump folder: built by isql-fb into
// a private temporary database with the embedded engine, which is then read
// like any master database.
//
//   BuiltMaster m;
//   if (!m.Build("schema.sql", defaults, "UTF8", &error)) ...  // error names file and line
//   ... compare m.DatabasePath() with the target ...
//   // the database and its folder go when m does, or when the process dies
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

struct TSyncLogin;

namespace fbsync {

// What a master argument names.
enum class MasterKind { Database, Script, Folder };
// An existing folder is a dump folder, an existing file ending in ".sql" a
// script; anything else a database name.
MasterKind KindOfMaster(const std::string& text);

// The file that lists a dump's files in creation order, one relative path a line.
inline constexpr const char* kDumpOrderFile = "order.txt";

// A statement of an isql script: its text without the terminator, where it
// starts (its first character that is no blank or comment) and ends.
struct ScriptStatement {
  std::string Text;
  size_t Begin = 0;   // offset of the statement's first character
  size_t End = 0;     // offset just past its terminator (or the end of the text)
  int FirstLine = 0;  // 1-based line of Begin
  int LastLine = 0;   // 1-based line of its terminator
};
// Splits an isql script at its terminators, reading comments (-- and /* */),
// strings ('...', q'{...}'), quoted names and SET TERM as isql does. Text
// after the last terminator is a statement too when it is not blank.
std::vector<ScriptStatement> SplitIsqlScript(const std::string& text);

// The default character set and dialect a database was created with.
struct DatabaseDefaults {
  std::string CharSet = "NONE";
  int Dialect = 3;
};
// Reads them from a database; nullopt with the reason in *error.
std::optional<DatabaseDefaults> ReadDatabaseDefaults(const TSyncLogin& login, std::string* error);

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

// A script or dump folder built into a private temporary database.
class BuiltMaster {
 public:
  // Builds source (a .sql script or a dump folder) with isql-fb, reading it in
  // the connection character set charset. A CREATE DATABASE statement of the
  // script gives the database its character set and dialect (its file name is
  // not used), else defaults do; CONNECT statements are left out. false with
  // the reason in *error: a statement that fails names its file and line and
  // carries Firebird's text.
  bool Build(const std::string& source, const DatabaseDefaults& defaults,
             const std::string& charset, std::string* error);
  // The built database (a local path, opened embedded).
  std::string DatabasePath() const { return fScratch.File("master.fdb"); }

 private:
  ScratchFolder fScratch;
};

// The strings as the null-terminated array of pointers that exec and
// posix_spawn take; valid while the strings live and are not changed.
std::vector<char*> NullTerminated(std::vector<std::string>& strings);

}  // namespace fbsync
