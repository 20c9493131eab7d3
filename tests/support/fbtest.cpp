#include "support/fbtest.h"

#include <poll.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ibase.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <tuple>
#include <vector>

#include "platform/Posix.h"

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace fbtest {

namespace fs = std::filesystem;

namespace {

std::string BaseTempFolder() {
  const char* b = std::getenv("UPZ_BINARY_DIR");
  fs::path base = b && *b ? fs::path(b) / "test-tmp" : fs::temp_directory_path() / "upz-test-tmp";
  fs::create_directories(base);
  return base.string();
}

#if defined(__SANITIZE_ADDRESS__)
// The client library keeps a few allocations of its character set converters
// for the life of the process.
struct TClientAllocations {
  TClientAllocations() { __lsan_disable(); }
  ~TClientAllocations() { __lsan_enable(); }
};
#else
struct TClientAllocations {
  TClientAllocations() {}
};
#endif

std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

}  // namespace

TempDir::TempDir() {
  std::string tmpl = BaseTempFolder() + "/fb-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("cannot make a temporary folder in " + tmpl);
  fPath = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(fPath, ec);
}

std::string TempDir::file(const std::string& name) const {
  return fPath + "/" + name;
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : fName(std::move(name)) {
  if (const char* old = std::getenv(fName.c_str())) fOld = old;
  if (value)
    ::setenv(fName.c_str(), value->c_str(), 1);
  else
    ::unsetenv(fName.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (fOld)
    ::setenv(fName.c_str(), fOld->c_str(), 1);
  else
    ::unsetenv(fName.c_str());
}

IsqlResult RunIsqlFile(const std::string& database, const std::string& scriptFile,
                       const std::string& charset, const std::string& user,
                       const std::string& password) {
  std::vector<std::string> args = {"isql-fb", "-q", "-b"};
  if (!charset.empty()) args.insert(args.end(), {"-ch", charset});
  args.insert(args.end(), {"-i", scriptFile, database});
  return RunFirebirdTool(args, user, password);
}

IsqlResult RunFirebirdTool(std::vector<std::string> args, const std::string& user,
                           const std::string& password) {
  return RunProgram(std::move(args), {}, user, password);
}

IsqlResult RunShell(const std::string& command, const std::vector<std::string>& environment,
                    const std::string& user, const std::string& password) {
  return RunProgram({"/bin/sh", "-c", command}, environment, user, password);
}

IsqlResult RunProgram(std::vector<std::string> args, const std::vector<std::string>& environment,
                      const std::string& user, const std::string& password) {
  IsqlResult r;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The child's environment: ours without credentials and without what the
  // given entries set, then those entries and the given credentials.
  std::vector<std::string> replaced = {"ISC_USER=", "ISC_PASSWORD="};
  for (const std::string& e : environment) replaced.push_back(e.substr(0, e.find('=') + 1));
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    if (std::any_of(replaced.begin(), replaced.end(),
                    [&s](const std::string& name) { return s.rfind(name, 0) == 0; }))
      continue;
    env.push_back(s);
  }
  env.insert(env.end(), environment.begin(), environment.end());
  if (!user.empty()) env.push_back("ISC_USER=" + user);
  if (!password.empty()) env.push_back("ISC_PASSWORD=" + password);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) {
    r.output = "pipe failed";
    return r;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0].c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(pipefd[1]);
  if (rc != 0) {
    ::close(pipefd[0]);
    r.output = "cannot start " + args[0] + " (package firebird3.0-utils)";
    return r;
  }
  r.output = ReadAll(pipefd[0]);
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

namespace {

bool RunScriptText(const std::string& database, const std::string& sql, const std::string& charset,
                   const std::string& user, const std::string& password) {
  TempDir dir;
  std::string file = dir.file("script.sql");
  {
    std::ofstream f(file, std::ios::binary);
    f << sql << "\ncommit;\n";
  }
  IsqlResult r = RunIsqlFile(database, file, charset, user, password);
  if (r.exitCode != 0) {
    ADD_FAILURE() << "isql-fb on " << database << " failed (exit " << r.exitCode << "):\n"
                  << r.output;
    return false;
  }
  return true;
}

}  // namespace

namespace {

// Test databases are written without forced writes: with them every commit
// waits for the disk, and a script of a hundred statements takes seconds
// instead of a tenth of one. Nothing a test checks depends on a database
// surviving a machine crash.
void CreateEmptyDatabase(const std::string& path, const std::string& charset, int dialect) {
  TFbDatabase db;
  db.SetDBName(path);
  db.SetSQLDialect(dialect);
  db.DBParams().Add("user_name=SYSDBA");
  if (!charset.empty()) db.DBParams().Add("set_db_charset=" + charset);
  db.DBParams().Add("force_write=0");
  db.CreateDatabase();
  db.Close();
}

// Database files a process makes once and copies for every later database of
// the same kind: creating a database costs the engine about a third of a
// second, building one from a script through isql-fb a second or more, and a
// test program makes hundreds; copying a closed file costs a millisecond.
// Each file is kept under a key (where it lives, character set, dialect, the
// script it was built from) in a folder of this process (local files) or in a
// server's data folder (a folder of this machine), and removed at exit.
class TTemplateDatabases {
 public:
  ~TTemplateDatabases() {
    // A child that leaves through exit() must not take the parent's files.
    if (fOwner != ::getpid()) {
      if (fDir) fDir.release();
      return;
    }
    std::error_code ec;
    for (const auto& [key, file] : fMade) fs::remove(file, ec);
  }
  // The file kept under key, made by make(file) the first time: in folder, or
  // in a folder of this process when folder is "". "" when make fails (it
  // then says why) or folder cannot be written here.
  std::string Get(const std::string& key, const std::string& folder,
                  const std::function<bool(const std::string&)>& make) {
    std::lock_guard<std::mutex> lock(fMutex);
    auto it = fMade.find(key);
    if (it != fMade.end()) return it->second;
    if (fOwner != ::getpid()) {  // a child of a test keeps none of its parent's
      fDir.release();
      fMade.clear();
      fOwner = ::getpid();
    }
    std::string place = folder;
    if (place.empty()) {
      if (!fDir) fDir = std::make_unique<TempDir>();
      place = fDir->path();
    } else if (::access(place.c_str(), W_OK) != 0) {
      return "";
    }
    const std::string file =
        place + "/tpl" + std::to_string(::getpid()) + "_" + std::to_string(++fCount) + ".fdb";
    bool made = false;
    try {
      made = make(file);
    } catch (...) {
      std::error_code ec;
      fs::remove(file, ec);
      throw;
    }
    if (!made) {
      std::error_code ec;
      fs::remove(file, ec);
      return "";
    }
    return fMade[key] = file;
  }

 private:
  std::mutex fMutex;
  std::unique_ptr<TempDir> fDir;
  pid_t fOwner = ::getpid();
  int fCount = 0;
  std::map<std::string, std::string> fMade;
};

TTemplateDatabases& TemplateDatabases() {
  static TTemplateDatabases templates;
  return templates;
}

std::string EmptyKey(const std::string& place, const std::string& charset, int dialect) {
  return "empty|" + place + "|" + charset + "|" + std::to_string(dialect);
}

// The key of a database built by a script from the empty one of emptyKey.
std::string ScriptKey(const std::string& emptyKey, const std::string& sql,
                      const std::string& charset) {
  return "script|" + emptyKey + "|" + charset + "|" + sql;
}

// Copies a template over a database file that no one has attached.
bool CopyTemplate(const std::string& from, const std::string& to) {
  std::error_code ec;
  return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

}  // namespace

TempDatabase::TempDatabase(const std::string& charset, int dialect, const std::string& fileName)
    : fPath(fDir.file(fileName)), fDialect(dialect) {
  fKey = EmptyKey("", charset, dialect);
  const std::string empty = TemplateDatabases().Get(fKey, "", [&](const std::string& file) {
    CreateEmptyDatabase(file, charset, dialect);
    return true;
  });
  fs::copy_file(empty, fPath);
}

void TempDatabase::Configure(TFbDatabase& db, const std::string& lcCtype) const {
  db.SetDBName(fPath);
  db.SetSQLDialect(fDialect);
  db.DBParams().Clear();
  db.DBParams().Add("user_name=SYSDBA");
  if (!lcCtype.empty()) db.DBParams().Add("lc_ctype=" + lcCtype);
}

bool TempDatabase::RunScript(const std::string& sql, const std::string& charset) const {
  return RunScriptText(fPath, sql, charset, "SYSDBA", "");
}

bool TempDatabase::BuildFromScript(const std::string& sql, const std::string& charset) {
  const std::string key = ScriptKey(fKey, sql, charset);
  const std::string built = TemplateDatabases().Get(key, "", [&](const std::string& file) {
    return CopyTemplate(fPath, file) && RunScriptText(file, sql, charset, "SYSDBA", "");
  });
  if (built.empty()) return false;
  fKey = key;
  return CopyTemplate(built, fPath);
}

std::string ServerInfo::Name(const std::string& file) const {
  return host + "/" + std::to_string(port) + ":" + dataDir + "/" + file;
}

namespace {

// A fixture's folder in the build folder; "" outside ctest.
std::string FixtureFolder(const std::string& name) {
  const char* b = std::getenv("UPZ_BINARY_DIR");
  if (!b || !*b) return "";
  return std::string(b) + "/" + name;
}

std::optional<ServerInfo> ReadConnection(const std::string& folder) {
  if (folder.empty()) return std::nullopt;
  std::ifstream f(folder + "/connection.env");
  if (!f) return std::nullopt;
  ServerInfo s;
  std::string line;
  while (std::getline(f, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string k = line.substr(0, eq), v = line.substr(eq + 1);
    if (k == "FBTEST_HOST") s.host = v;
    if (k == "FBTEST_PORT") s.port = std::atoi(v.c_str());
    if (k == "FBTEST_USER") s.user = v;
    if (k == "FBTEST_PASSWORD") s.password = v;
    if (k == "FBTEST_DATA") s.dataDir = v;
    if (k == "FBTEST_ROOT") s.root = v;
  }
  if (s.host.empty() || s.port == 0 || s.password.empty()) return std::nullopt;
  return s;
}

}  // namespace

std::optional<ServerInfo> PrivateServer() {
  return ReadConnection(FixtureFolder("fbserver"));
}

std::optional<ServerInfo> VersionServer(int major) {
  return ReadConnection(FixtureFolder("fb" + std::to_string(major) + "server"));
}

std::string VersionServerRoot(int major) {
  const auto s = VersionServer(major);
  return s ? s->root : "";
}

bool CiRun() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

std::vector<std::string> VersionClientEnv(const ServerInfo& server) {
  return {"FIREBIRD=" + server.root,
          "FIREBIRD_LOCK=" + (fs::path(server.dataDir).parent_path() / "lock").string(),
          "LD_LIBRARY_PATH=" + server.root + "/lib"};
}

IsqlResult RunVersionIsql(const ServerInfo& server, const std::string& database,
                          const std::string& sql) {
  TempDir dir;
  const std::string file = dir.file("script.sql");
  {
    std::ofstream f(file, std::ios::binary);
    f << sql << "\ncommit;\n";
  }
  std::vector<std::unique_ptr<ScopedEnv>> env;
  for (const std::string& e : VersionClientEnv(server)) {
    const auto eq = e.find('=');
    env.push_back(std::make_unique<ScopedEnv>(e.substr(0, eq), e.substr(eq + 1)));
  }
  std::vector<std::string> args = {
      server.root + "/bin/isql", "-q", "-b", "-ch", "UTF8", "-i", file};
  if (!database.empty()) args.push_back(database);  // else the script names it
  return RunFirebirdTool(args, server.user, server.password);
}

std::string NoVersionServerHint(int major) {
  const std::string fixture = "fb" + std::to_string(major) + "server";
  const std::string folder = FixtureFolder(fixture);
  if (!folder.empty()) {
    std::ifstream f(folder + "/unavailable");
    std::string reason;
    if (f && std::getline(f, reason) && !reason.empty())
      return "no Firebird " + std::to_string(major) + ".0 server: " + reason;
  }
  return "the private Firebird " + std::to_string(major) +
         ".0 server is not running: run the test through ctest (fixture " + fixture + ")";
}

std::string NoServerHint() {
  return "the private Firebird server is not running: run the test through ctest (fixture "
         "fbserver), or start it with tests/fbserver.sh start $UPZ_BINARY_DIR/fbserver";
}

namespace {

void CreateServerDatabase(const ServerInfo& server, const std::string& name,
                          const std::string& charset, int dialect) {
  TFbDatabase db;
  db.SetDBName(name);
  db.SetSQLDialect(dialect);
  db.DBParams().Add("user_name=" + server.user);
  db.DBParams().Add("password=" + server.password);
  if (!charset.empty()) db.DBParams().Add("set_db_charset=" + charset);
  db.DBParams().Add("force_write=0");  // as a TempDatabase
  NoEnvCredentials noEnvCredentials;
  db.CreateDatabase();
  db.Close();
}

// A copy of a closed database file in a server's data folder. The server may
// run as another user: the copy is ours, and must open for it too.
bool CopyServerFile(const std::string& from, const std::string& to) {
  if (!CopyTemplate(from, to)) return false;
  std::error_code ec;
  fs::permissions(to,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::group_write | fs::perms::others_read | fs::perms::others_write,
                  ec);
  return true;
}

}  // namespace

ServerDatabase::ServerDatabase(const ServerInfo& server, const std::string& charset, int dialect)
    : fServer(server), fDialect(dialect) {
  static std::atomic<int> counter{0};
  const std::string file =
      "t" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + ".fdb";
  fName = server.Name(file);
  // As for local databases, one empty database per server, character set and
  // dialect, made by that server in its data folder and copied there.
  fKey = EmptyKey(server.host + "/" + std::to_string(server.port), charset, dialect);
  const std::string empty =
      server.dataDir.empty()
          ? ""
          : TemplateDatabases().Get(fKey, server.dataDir, [&](const std::string& f) {
              CreateServerDatabase(server, server.Name(fs::path(f).filename()), charset, dialect);
              return true;
            });
  if (!empty.empty() && CopyServerFile(empty, server.dataDir + "/" + file)) {
    fFile = server.dataDir + "/" + file;
    return;
  }
  CreateServerDatabase(server, fName, charset, dialect);
}

bool ServerDatabase::BuildFromScript(const std::string& sql, const std::string& charset) {
  if (fFile.empty()) return RunScript(sql, charset);  // the server's folder is not ours
  const std::string key = ScriptKey(fKey, sql, charset);
  const std::string built =
      TemplateDatabases().Get(key, fServer.dataDir, [&](const std::string& f) {
        return CopyServerFile(fFile, f) && RunScriptText(fServer.Name(fs::path(f).filename()), sql,
                                                         charset, fServer.user, fServer.password);
      });
  if (built.empty()) return false;
  fKey = key;
  return CopyServerFile(built, fFile);
}

ServerDatabase::~ServerDatabase() {
  try {
    NoEnvCredentials noEnvCredentials;
    TFbDatabase db;
    Configure(db, "");
    db.SetDBParam("no_db_triggers", "1");  // an ON CONNECT trigger may refuse us
    db.Open();
    db.DropDatabase();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "cannot drop " << fName << ": " << e.what();
  }
}

void ServerDatabase::Configure(TFbDatabase& db, const std::string& lcCtype) const {
  db.SetDBName(fName);
  db.SetSQLDialect(fDialect);
  db.DBParams().Clear();
  db.DBParams().Add("user_name=" + fServer.user);
  db.DBParams().Add("password=" + fServer.password);
  if (!lcCtype.empty()) db.DBParams().Add("lc_ctype=" + lcCtype);
}

bool ServerDatabase::RunScript(const std::string& sql, const std::string& charset) const {
  return RunScriptText(fName, sql, charset, fServer.user, fServer.password);
}

DroppingServer::DroppingServer() {
  fListener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fListener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(fListener, 0) != 0 ||
      ::getsockname(fListener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return;
  fPort = ntohs(a.sin_port);
  // Fill the queue until an attempt stays unanswered.
  for (int i = 0; i < 16; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    fClients.push_back(fd);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) continue;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 500) == 0) {
      fFull = true;
      break;
    }
  }
}

DroppingServer::~DroppingServer() {
  for (int fd : fClients) ::close(fd);
  ::close(fListener);
}

int UnusedLocalPort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

int EmbeddedPageSize(const std::string& path, std::string* error) {
  TClientAllocations clientAllocations;
  ISC_STATUS_ARRAY status;
  isc_db_handle db = 0;
  const char user[] = "SYSDBA";
  std::vector<char> dpb = {isc_dpb_version1, isc_dpb_utf8_filename, 0, isc_dpb_user_name,
                           char(sizeof user - 1)};
  dpb.insert(dpb.end(), user, user + sizeof user - 1);
  auto fail = [&](const std::string& what) {
    char msg[512];
    const ISC_STATUS* p = status;
    *error = what + ": ";
    while (fb_interpret(msg, sizeof msg, &p)) *error += std::string(msg) + "; ";
    return -1;
  };
  // The client converts file names between UTF-8 and the system's character
  // set with a converter it makes once for the whole process, at the first
  // name it converts, for the locale of the thread that converts it. Made
  // here under the C locale it would know no letter beyond ASCII, and every
  // later attach of the process to a path such as "Kế toán" would fail
  // ("Invalid connection string"): the attach runs in UTF-8, as
  // TFbDatabase's do.
  const bool attached = [&] {
    const TUtf8Locale utf8;
    return isc_attach_database(status, 0, path.c_str(), &db, short(dpb.size()), dpb.data()) == 0;
  }();
  if (!attached) return fail("attach failed");
  const char items[] = {isc_info_page_size, isc_info_end};
  char result[32];
  int pageSize = -1;
  if (isc_database_info(status, &db, sizeof items, items, sizeof result, result) == 0 &&
      result[0] == isc_info_page_size) {
    const short len = short(isc_vax_integer(result + 1, 2));
    pageSize = int(isc_vax_integer(result + 3, len));
  } else {
    fail("page size query failed");
  }
  isc_detach_database(status, &db);
  return pageSize;
}

std::string ExtractDdl(const std::string& database, const std::string& user,
                       const std::string& password) {
  const IsqlResult r = RunFirebirdTool({"isql-fb", "-x", "-ch", "UTF8", database}, user, password);
  if (r.exitCode != 0) {
    ADD_FAILURE() << "isql-fb -x on " << database << " failed (exit " << r.exitCode << "):\n"
                  << r.output;
    return "";
  }
  std::istringstream in(r.output);
  std::string line, ddl;
  while (std::getline(in, line))
    if (line.find("CREATE DATABASE '") == std::string::npos) ddl += line + "\n";
  return ddl;
}

bool RestoreCopy(const std::string& copy, const std::string& database) {
  // A server's copy is gbak's (.fbk), a local one nbackup's.
  const bool gbak = copy.ends_with(".fbk");
  const std::vector<std::string> args =
      gbak ? std::vector<std::string>{"gbak", "-c", copy, database}
           : std::vector<std::string>{"nbackup", "-R", database, copy};
  const IsqlResult r = RunFirebirdTool(args);
  if (r.exitCode != 0) {
    ADD_FAILURE() << args[0] << " " << args[1] << " " << args[2] << " " << args[3]
                  << " failed (exit " << r.exitCode << "):\n"
                  << r.output;
    return false;
  }
  return true;
}

}  // namespace fbtest
