// Firebird helpers for tests: temporary folders and databases (embedded),
// isql-fb scripts, and the private test server that tests/fbserver.sh starts.
//
//   fbtest::TempDatabase db("WIN1252");          // embedded, removed at the end
//   db.RunScript("create table t (a int);");      // through isql-fb
//   TFbDatabase cn; db.Configure(cn); cn.Open();   // our access layer on it
//
//   auto srv = fbtest::PrivateServer();            // nullopt outside ctest
//   ASSERT_TRUE(srv) << fbtest::NoServerHint();
//   fbtest::ServerDatabase rdb(*srv, "UTF8");      // created on the server, dropped at the end
//
//   UPZ_REQUIRE_VERSION_SERVER(srv5, 5);           // the private 5.0 server, or skip
//   fbtest::ServerDatabase db5(srv5);
//
// A database file is opened exclusively by one process at a time: close every
// connection of the test to a local database before RunScript runs isql-fb on it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/FbAccess.h"

namespace fbtest {

// A fresh folder under $UPZ_BINARY_DIR/test-tmp (the system's temporary folder
// when that is not set), removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return fPath; }
  // path() + "/" + name
  std::string file(const std::string& name) const;

 private:
  std::string fPath;
};

// Sets (or, with nullopt, removes) an environment variable for the life of the
// object and restores the earlier state afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string fName;
  std::optional<std::string> fOld;
};

// Takes ISC_USER and ISC_PASSWORD out of the environment for the life of the
// object (and restores them afterwards): credentials then come only from what
// the code under test sets.
class NoEnvCredentials {
 private:
  ScopedEnv fUser{"ISC_USER", std::nullopt};
  ScopedEnv fPassword{"ISC_PASSWORD", std::nullopt};
};

struct IsqlResult {
  int exitCode = -1;   // isql-fb's exit code (0: every statement succeeded)
  std::string output;  // standard output and error together
};

// Runs isql-fb -q -b -i scriptFile on the database with the given connection
// character set (-ch, skipped when empty). user/password reach isql through
// ISC_USER / ISC_PASSWORD, never through its command line. A local database is
// opened embedded.
IsqlResult RunIsqlFile(const std::string& database, const std::string& scriptFile,
                       const std::string& charset = "UTF8", const std::string& user = "SYSDBA",
                       const std::string& password = "");

// Runs one of Firebird's tools (args[0] looked up in PATH: "nbackup",
// "isql-fb", ...) with standard input empty; user/password reach it through
// ISC_USER / ISC_PASSWORD.
IsqlResult RunFirebirdTool(std::vector<std::string> args, const std::string& user = "SYSDBA",
                           const std::string& password = "");

// Runs a program (args[0] looked up in PATH) as RunFirebirdTool does, with
// the environment entries ("NAME=value") in place of this process's entries
// of those names: VersionClientEnv(server) for the client library and
// embedded engine of a 4.0/5.0 build, say.
IsqlResult RunProgram(std::vector<std::string> args, const std::vector<std::string>& environment,
                      const std::string& user = "SYSDBA", const std::string& password = "");
// RunProgram of "/bin/sh -c command".
IsqlResult RunShell(const std::string& command, const std::vector<std::string>& environment,
                    const std::string& user = "SYSDBA", const std::string& password = "");

// The database's structure as "isql-fb -x" writes it, without the comment
// line that names the database file; "" with a test failure when isql fails.
std::string ExtractDdl(const std::string& database, const std::string& user = "SYSDBA",
                       const std::string& password = "");

// A database file made again from a copy that FbMakeCopy wrote, as the README
// documents it: "gbak -c" for a server's .fbk, "nbackup -R" for a local copy;
// false with a test failure otherwise.
bool RestoreCopy(const std::string& copy, const std::string& database);

// A database file in a TempDir, created embedded with the given default
// character set ("" for none) and SQL dialect; not connected afterwards.
class TempDatabase {
 public:
  explicit TempDatabase(const std::string& charset = "UTF8", int dialect = 3,
                        const std::string& fileName = "test.fdb");
  const std::string& path() const { return fPath; }
  const TempDir& dir() const { return fDir; }
  // Sets DBName, user SYSDBA, lc_ctype (when not empty) and the dialect.
  void Configure(TFbDatabase& db, const std::string& lcCtype = "UTF8") const;
  // Runs the script text through isql-fb; a failing statement fails the test
  // (ADD_FAILURE with isql's output) and the result is false.
  bool RunScript(const std::string& sql, const std::string& charset = "UTF8") const;
  // RunScript on the fresh database, made once per process for a database of
  // this kind and that script: later ones are copies of what it built.
  bool BuildFromScript(const std::string& sql, const std::string& charset = "UTF8");

 private:
  TempDir fDir;
  std::string fPath;
  int fDialect;
  std::string fKey;  // what the file was copied from (tests/support/fbtest.cpp)
};

// The private test server: where it listens and how to log in.
struct ServerInfo {
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
  std::string dataDir;  // a folder the server may create databases in
  std::string root;     // 4.0/5.0 servers: the unpacked Firebird tree
  // "host/port:dataDir/file"
  std::string Name(const std::string& file) const;
};

// The private server of this build folder, read from
// $UPZ_BINARY_DIR/fbserver/connection.env; nullopt when it is not running.
std::optional<ServerInfo> PrivateServer();
// What to say when PrivateServer() is empty.
std::string NoServerHint();

// The private Firebird 4.0 or 5.0 server of this build folder (fixtures
// fb4server, fb5server: tests/fbversions.cmake), read from
// $UPZ_BINARY_DIR/fb<major>server/connection.env; nullopt when it is not
// running (no build of that version, or the test was not started by ctest).
std::optional<ServerInfo> VersionServer(int major);
// The one line a test prints when VersionServer(major) is empty: why, and
// where the builds were looked for.
std::string NoVersionServerHint(int major);
// The unpacked tree the server of that version runs from (its bin/isql,
// lib/libfbclient.so.2, ...); "" when it is not available.
std::string VersionServerRoot(int major);
// True when the tests run under CI=true: a missing server is then a failure.
bool CiRun();
// The environment entries ("NAME=value") under which a program uses the client
// library and embedded engine of a 4.0/5.0 server's build: FIREBIRD,
// FIREBIRD_LOCK (the server's own lock folder), LD_LIBRARY_PATH.
std::vector<std::string> VersionClientEnv(const ServerInfo& server);
// Runs the script text through the isql of a 4.0/5.0 server's build on a local
// file (opened by that build's embedded engine) or a remote name ("": the
// script connects or creates itself); the server's credentials reach it
// through ISC_USER / ISC_PASSWORD.
IsqlResult RunVersionIsql(const ServerInfo& server, const std::string& database,
                          const std::string& sql);

// Declares `const fbtest::ServerInfo srv` for the private server of that major
// version, or ends the test: skipped with NoVersionServerHint, or failed when
// CI=true. For a test body or SetUp:
//   UPZ_REQUIRE_VERSION_SERVER(srv, 5);
//   fbtest::ServerDatabase db(srv);
#define UPZ_REQUIRE_VERSION_SERVER(srv, major)                             \
  const auto srv##_available = ::fbtest::VersionServer(major);             \
  if (!srv##_available) {                                                  \
    if (::fbtest::CiRun()) FAIL() << ::fbtest::NoVersionServerHint(major); \
    GTEST_SKIP() << ::fbtest::NoVersionServerHint(major);                  \
  }                                                                        \
  const ::fbtest::ServerInfo srv = *srv##_available

// A database created on a private server (3.0, or 4.0/5.0) with the given default character
// set; dropped at destruction.
class ServerDatabase {
 public:
  ServerDatabase(const ServerInfo& server, const std::string& charset = "UTF8", int dialect = 3);
  ~ServerDatabase();
  ServerDatabase(const ServerDatabase&) = delete;
  ServerDatabase& operator=(const ServerDatabase&) = delete;
  // The remote name: "127.0.0.1/port:path".
  const std::string& name() const { return fName; }
  // Sets DBName, the server's user and password, lc_ctype (when not empty) and dialect.
  void Configure(TFbDatabase& db, const std::string& lcCtype = "UTF8") const;
  // Runs a script through isql-fb over the server; failures as TempDatabase::RunScript.
  bool RunScript(const std::string& sql, const std::string& charset = "UTF8") const;
  // As TempDatabase::BuildFromScript, with the copies in the server's data
  // folder (RunScript when that folder cannot be written here).
  bool BuildFromScript(const std::string& sql, const std::string& charset = "UTF8");

 private:
  ServerInfo fServer;
  std::string fName;
  int fDialect;
  std::string fKey;
  std::string fFile;  // the file in the server's data folder, when made here
};

// A connection to a server database with a transaction and one query on it,
// ready for SetSQLText: the set-up a test needs to read what the server holds.
struct ServerQuery {
  explicit ServerQuery(const ServerDatabase& db) {
    db.Configure(cn);
    cn.Open();
    tr.SetDefaultDatabase(&cn);
    tr.StartTransaction();
    q.SetDatabase(&cn);
    q.SetTransaction(&tr);
  }
  TFbDatabase cn;
  TFbTransaction tr;
  TFbDataSet q;
};

// A listening socket on 127.0.0.1 whose queue of connections waiting to be
// accepted is full: the system then drops every further connection attempt,
// as a server behind a firewall that drops them does (no answer at all).
class DroppingServer {
 public:
  DroppingServer();
  ~DroppingServer();
  DroppingServer(const DroppingServer&) = delete;
  DroppingServer& operator=(const DroppingServer&) = delete;
  int Port() const { return fPort; }
  // False when the queue could not be filled (the attempts would be answered).
  bool Full() const { return fFull; }

 private:
  int fListener = -1;
  int fPort = 0;
  bool fFull = false;
  std::vector<int> fClients;
};

// A local TCP port on 127.0.0.1 that nothing listens on (just now).
int UnusedLocalPort();

// Attaches to a local database with the embedded engine as SYSDBA and reads its
// page size; -1 with the engine's messages in *error when that fails.
int EmbeddedPageSize(const std::string& path, std::string* error);

}  // namespace fbtest
