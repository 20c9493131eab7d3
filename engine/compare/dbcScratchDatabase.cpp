/*
 * Sorts a master argument by what exists on disk, reads what a database was created with, and
 * makes the scratch places a comparison works in. Those places are a private local folder guarded
 * by a forked watchdog, embedded databases copied or created inside it, and a database on a remote
 * server beside an existing one. ScratchFolder::Make must succeed before its File paths are used.
 * Its destructor removes the files and the folder, then closes the pipe so the watchdog wakes and
 * is reaped. ServerScratchDatabase::Create records the login that Drop reuses and registers Drop
 * as stop work, which the destructor removes.
 */
#include "engine/compare/dbcScratchDatabase.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

#include "engine/compare/dbcSyncPair.h"
#include "platform/FbAccess.h"
#include "platform/FbAccessInterrupt.h"
#include "platform/StrUtils.h"

namespace fbsync {

MasterKind KindOfMaster(const std::string& text) {
  struct stat st {};
  // A name stat cannot find, such as "srv:/data/x.fdb" or an alias, is taken as a database.
  if (stat(text.c_str(), &st) != 0) return MasterKind::Database;
  if (S_ISDIR(st.st_mode)) return MasterKind::Folder;
  // "Schema.SQL" has size 10 and lowers to ".sql", so it is a script; a file named just ".sql" has
  // size 4 and stays a database.
  if (S_ISREG(st.st_mode) && text.size() > 4 &&
      upz::LowerCase(text.substr(text.size() - 4)) == ".sql")
    return MasterKind::Script;
  return MasterKind::Database;
}

std::unique_ptr<TFbDatabase> OpenLogin(const TSyncLogin& login) {
  auto db = std::make_unique<TFbDatabase>();
  db->SetDBName(login.DatabaseName);
  if (!login.User.empty()) db->SetDBParam("user_name", login.User);
  if (!login.Password.empty()) db->SetDBParam("password", login.Password);
  if (!login.Role.empty()) db->SetDBParam("sql_role_name", login.Role);
  db->Open();
  return db;
}

std::optional<DatabaseDefaults> ReadDatabaseDefaults(const TSyncLogin& login, std::string* error) {
  try {
    std::unique_ptr<TFbDatabase> opened = OpenLogin(login);
    TFbDatabase& db = *opened;
    DatabaseDefaults d;
    d.Dialect = db.DatabaseFacts().DBSQLDialect;
    {
      TFbTransaction tr;
      tr.SetDefaultDatabase(&db);
      tr.TRParams().Add("read");
      tr.StartTransaction();
      TFbDataSet q;
      q.SetDatabase(&db);
      q.SetTransaction(&tr);
      q.SetSQLText("select rdb$character_set_name from rdb$database");
      q.Open();
      if (!q.Eof() && !q.Fields(0).IsNull()) d.CharSet = upz::Trim(q.Fields(0).AsString());
      q.Close();
      d.ODSMajor = db.DatabaseFacts().ODSMajorVersion;
      // FileOnServer stays empty below ODS 13 or for a local name, and
      // ServerScratchDatabase::Create then refuses to run.
      if (d.ODSMajor >= 13 && FbIsRemoteName(login.DatabaseName)) {
        q.SetSQLText("select mon$database_name from mon$database");
        q.Open();
        if (!q.Eof() && !q.Fields(0).IsNull())
          d.FileOnServer = upz::TrimRight(q.Fields(0).AsString());
        q.Close();
      }
      tr.Commit();
    }
    db.Close();
    // A NULL or empty catalogue character set is reported as NONE.
    if (d.CharSet.empty()) d.CharSet = "NONE";
    return d;
  } catch (const std::exception& e) {
    *error = e.what();
    return std::nullopt;
  }
}

// The pointers point into each string's own buffer; reserving one extra slot keeps the trailing
// nullptr from reallocating.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
  std::vector<char*> r;
  r.reserve(strings.size() + 1);
  for (std::string& s : strings) r.push_back(s.data());
  r.push_back(nullptr);
  return r;
}

bool ScratchFolder::Make(std::string* error) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp && *tmp ? tmp : "/tmp";
  std::string pattern = base + "/fbsync-XXXXXX";
  // mkdtemp replaces the six X's in place and creates the folder, so pattern now holds the made
  // path.
  if (!mkdtemp(pattern.data())) {
    *error = "cannot make a temporary folder in " + base + ": " + std::strerror(errno);
    return false;
  }
  fPath = pattern;
  // Everything the watchdog needs is made before it is forked: from then on
  // it calls only functions that are safe after a fork of a threaded process.
  std::vector<std::string> files;
  for (const std::string& n : fNames) files.push_back(File(n));
  std::vector<const char*> paths;
  for (const std::string& f : files) paths.push_back(f.c_str());
  const char* dir = fPath.c_str();
  int p[2];
  // O_CLOEXEC keeps the write end out of programs the process execs later; such a program would
  // otherwise hold it open and delay the cleanup past this process's end.
  if (pipe2(p, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    rmdir(dir);
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("cannot start a process: ") + std::strerror(errno);
    close(p[0]);
    close(p[1]);
    rmdir(dir);
    return false;
  }
  if (pid == 0) {
    // The watchdog: in a session of its own, deaf to the signals that end
    // the program, it waits until every write end of the pipe is closed,
    // which happens when the program ends, however it ends.
    setsid();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(sig, &ignore, nullptr);
    // This also closes the child's inherited copy of the write end; if that copy stayed open, read
    // would never see end of file.
    for (int fd = 0; fd < 1024; ++fd)
      if (fd != p[0]) close(fd);
    char c;
    for (;;) {
      ssize_t got = read(p[0], &c, 1);
      // A read of 0 means every write end is closed; EINTR retries, and any other error also goes
      // on to the cleanup.
      if (got == 0 || (got < 0 && errno != EINTR)) break;
    }
    for (const char* f : paths) unlink(f);
    rmdir(dir);
    _exit(0);
  }
  // The parent keeps only the write end, and never writes to it: its existence is the signal.
  close(p[0]);
  fWatchWrite = p[1];
  fWatchdog = pid;
  return true;
}

ScratchFolder::~ScratchFolder() {
  // An empty fPath means Make never succeeded, so there is nothing to remove or wait for.
  if (fPath.empty()) return;
  for (const std::string& n : fNames) unlink(File(n).c_str());
  rmdir(fPath.c_str());
  // Closing the last write end makes the watchdog's read return 0; its unlink and rmdir then find
  // nothing, and waitpid reaps it.
  if (fWatchWrite >= 0) close(fWatchWrite);
  if (fWatchdog > 0)
    while (waitpid(fWatchdog, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool CopyDatabase(const std::string& from, const std::string& to, std::string* error) {
  try {
    TFbDatabase db;
    db.SetDBName(from);
    db.DBParams().Add("user_name=SYSDBA");
    db.Open();
    std::error_code ec;
    // The copy runs while the attachment is still open; ec reports failure without throwing, and
    // Close runs before that report.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    db.Close();
    if (ec) {
      *error = "cannot copy " + from + " to " + to + ": " + ec.message();
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    *error = from + " could not be copied: " + e.what();
    return false;
  }
}

bool CreateScratchDatabase(const std::string& path, const DatabaseDefaults& defaults,
                           std::string* error) {
  try {
    TFbDatabase db;
    db.SetDBName(path);
    db.SetSQLDialect(defaults.Dialect);
    db.DBParams().Add("user_name=SYSDBA");
    if (!defaults.CharSet.empty()) db.DBParams().Add("set_db_charset=" + defaults.CharSet);
    // A database that lives for one run needs no flush to disk per page
    // write; with one, building a large script takes many times as long.
    db.DBParams().Add("force_write=0");
    db.CreateDatabase();
    db.Close();
    return true;
  } catch (const std::exception& e) {
    *error = "the temporary database could not be created: " + std::string(e.what());
    return false;
  }
}

namespace {

// 16 random hexadecimal digits.
std::string RandomHex() {
  std::random_device rd;
  std::uniform_int_distribution<unsigned> digit(0, 15);
  std::string r;
  // Sixteen draws of one digit in 0..15 each give 64 random bits.
  for (int i = 0; i < 16; ++i) r += "0123456789abcdef"[digit(rd)];
  return r;
}

void SetLogin(TFbDatabase& db, const std::string& user, const std::string& password,
              const std::string& role) {
  if (!user.empty()) db.SetDBParam("user_name", user);
  if (!password.empty()) db.SetDBParam("password", password);
  if (!role.empty()) db.SetDBParam("sql_role_name", role);
}

}  // namespace

bool ServerScratchDatabase::Create(const TSyncLogin& beside, const DatabaseDefaults& defaults,
                                   std::string* error) {
  const std::string& name = beside.DatabaseName;
  const size_t colon = name.find(':');
  const std::string& file = defaults.FileOnServer;
  // A Windows server names its files with backslashes.
  const size_t slash = file.find_last_of(file.find('\\') != std::string::npos ? "\\" : "/");
  // A name without a colon is a local path, not a server's.
  if (colon == std::string::npos || slash == std::string::npos) {
    *error = "no folder on the server of " + name + " is known to make the temporary database in" +
             (file.empty() ? std::string() : " (its file there is \"" + file + "\")");
    return false;
  }
  const std::string server = name.substr(0, colon);
  // For "srv/3050:/data/zem.fdb" this gives "/data/fbsync-master-" plus 16 hex digits plus ".fdb",
  // created on srv/3050.
  const std::string path = file.substr(0, slash + 1) + "fbsync-master-" + RandomHex() + ".fdb";
  try {
    TFbDatabase db;
    db.SetDBName(server + ":" + path);
    db.SetSQLDialect(defaults.Dialect);
    SetLogin(db, beside.User, beside.Password, beside.Role);
    if (!defaults.CharSet.empty()) db.DBParams().Add("set_db_charset=" + defaults.CharSet);
    db.DBParams().Add("force_write=0");
    db.CreateDatabase();
    // fName is set only after CreateDatabase succeeded, so Drop never acts on a database this
    // object did not make.
    fName = server + ":" + path;
    fUser = beside.User;
    fPassword = beside.Password;
    fRole = beside.Role;
    // A stop by a signal drops it too; the process then ends without this
    // object's destruction.
    fStopCleanup = FbAddStopWork([this] {
      std::string ignored;
      Drop(&ignored);
    });
    db.Close();
    return true;
  } catch (const std::exception& e) {
    *error = "the temporary database cannot be created on the server " + server + " at \"" + path +
             "\" (beside " + name + "): " + e.what();
    return false;
  }
}

bool ServerScratchDatabase::Drop(std::string* error) {
  // Empty when Create never succeeded or the database was already dropped.
  if (fName.empty()) return true;
  try {
    TFbDatabase db;
    db.SetDBName(fName);
    SetLogin(db, fUser, fPassword, fRole);
    db.Open();
    db.DropDatabase();
    // Clearing the name makes a second Drop, from stop work and then the destructor, do nothing.
    fName.clear();
    return true;
  } catch (const std::exception& e) {
    *error = "the temporary database " + fName + " could not be dropped: " + e.what();
    return false;
  }
}

ServerScratchDatabase::~ServerScratchDatabase() {
  // Stop work is removed first, so no signal-time Drop can run on a destroyed object.
  if (fStopCleanup) FbRemoveStopWork(fStopCleanup);
  std::string error;
  if (!Drop(&error)) std::cerr << "fbsync: " << error << "; drop it by hand\n";
}

}  // namespace fbsync
