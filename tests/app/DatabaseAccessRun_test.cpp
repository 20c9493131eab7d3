// The real program on a demo installation where the database work meets the
// world: stopped by a signal in the middle of a statement, a DATA folder or a
// database that cannot be reached, and a user who is not root.
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "support/fbtest.h"
#include "support/upzInstall.h"
#include "support/zemdb.h"

extern char** environ;

using namespace upztest;
namespace fs = std::filesystem;

namespace {

const std::string kSyncLine = "Đang thực hiện đồng bộ cấu trúc...";
const std::string kDoneLine = "Đã thực hiện xong!";

bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// Who the program runs as; by default the test's own user.
struct TUser {
  uid_t uid = ::getuid();
  gid_t gid = ::getgid();
  std::vector<gid_t> groups;
};

// One start of the program in the installation, not waited for.
class TProgram {
 public:
  TProgram(const TInstallation& app, const std::vector<std::string>& env,
           const std::optional<TUser>& user = std::nullopt)
      : TProgram(app.Path(), env, user) {}
  // The program copy in that folder.
  TProgram(const std::string& folder, const std::vector<std::string>& env,
           const std::optional<TUser>& user = std::nullopt) {
    ::chmod(out_.Path().c_str(), 0777);
    std::vector<std::string> envStrings(env.begin(), env.end());
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      const std::string name = entry.substr(0, entry.find('=') + 1);
      bool replaced = false;
      for (const std::string& given : env) replaced = replaced || given.starts_with(name);
      // Leak checks of the embedded engine's threads are the in-process tests' job.
      if (name == "ASAN_OPTIONS=") {
        envStrings.push_back(entry + ":detect_leaks=0");
      } else if (!replaced && name != "LSAN_OPTIONS=") {
        envStrings.push_back(entry);
      }
    }
    const std::string program = folder + "/upzem10x";
    const std::string outFile = out_ / "stdout", errFile = out_ / "stderr";
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<char*> envp;
      for (std::string& s : envStrings) envp.push_back(s.data());
      envp.push_back(nullptr);
      if (user) {
        if (::setgroups(user->groups.size(), user->groups.data()) != 0 ||
            ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0)
          ::_exit(121);
      }
      if (::chdir(folder.c_str()) != 0) ::_exit(122);
      if (!std::freopen(outFile.c_str(), "w", stdout) ||
          !std::freopen(errFile.c_str(), "w", stderr))
        ::_exit(123);
      char* argv[] = {const_cast<char*>("./upzem10x"), nullptr};
      ::execve(program.c_str(), argv, envp.data());
      ::_exit(124);
    }
  }
  ~TProgram() {
    if (pid_ > 0 && status_ == -1) StopChild(pid_);
  }
  pid_t Pid() const { return pid_; }
  // The wait status, or -1 when it still runs after timeoutMs.
  int Wait(int timeoutMs) {
    if (status_ == -1) status_ = WaitChild(pid_, timeoutMs);
    return status_;
  }
  std::string Out() const { return ReadFile(out_ / "stdout"); }
  std::string Err() const { return ReadFile(out_ / "stderr"); }
  std::string Trace() const { return "stdout:\n" + Out() + "stderr:\n" + Err(); }

 private:
  TTempDir out_;
  pid_t pid_ = -1;
  int status_ = -1;
};

int ExitCode(int status) {
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// gfix -v -full on the database: its output, "" when it finds nothing wrong.
std::string Validate(const std::string& db) {
  const std::string cmd = "ISC_USER=SYSDBA gfix -v -full '" + db + "' 2>&1; echo \"exit $?\"";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out == "exit 0\n" ? "" : out;
}

// The installation, its customer database the older demo version.
class DatabaseAccessRun : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = app_ / "DATA/ZEM.FDB";
    zemdb::CopyVersion("old", db_);
    WriteFile(app_ / "ZEM10.EXE", "#!/bin/sh\npwd > ZEM10.started\n", 0755);
    fs::create_directories(virtualBase_);
    ::chmod(tmp_.Path().c_str(), 0777);
    ::chmod(virtualBase_.c_str(), 0777);
  }
  std::vector<std::string> Env() const {
    return {"TMPDIR=" + tmp_.Path(), "UPZEM10X_VIRTUAL_BASE=" + virtualBase_};
  }

  TUpdaterLock lock_;
  TInstallation app_;
  TTempDir tmp_;
  std::string db_;
  const std::string virtualBase_ = tmp_.Path() + "/virtual";
};

// ---------------------------------------------------------------------------
// Fault 3: a signal in the middle of a statement.

struct TSignalCase {
  const char* name;
  int signal;
};

class StoppedBySignal : public DatabaseAccessRun,
                        public ::testing::WithParamInterface<TSignalCase> {};

// The clean-up of DMPB that opens the structure phase runs into a trigger that
// writes rows for as long as HOLD has one: the signal comes while that
// statement runs. The program cancels it, rolls back, closes the databases and
// ends by the signal; the database is sound, holds nothing of the stopped
// statement, and the next run finishes.
TEST_P(StoppedBySignal, CancelsRollsBackAndClosesTheDatabaseBeforeItEnds) {
  const TSignalCase& c = GetParam();
  zemdb::Exec(db_, {"create table HOLD (A integer)", "create table SCRATCH (N integer)",
                    "insert into HOLD values (1)",
                    "create trigger DMPB_HOLD for DMPB before delete as "
                    "declare i integer = 0; begin "
                    "while (exists(select 1 from HOLD)) do begin "
                    "if (i < 200000) then insert into SCRATCH values (:i); i = i + 1; end end"});
  const auto startSize = fs::file_size(db_);
  TProgram run(app_, Env());
  // The trigger's rows make the file grow: the statement runs.
  bool running = false;
  for (int i = 0; i < 1200 && !running; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    running = fs::file_size(db_) > startSize + 2 * 1024 * 1024;
    ASSERT_EQ(run.Wait(0), -1) << "ended before the signal\n" << run.Trace();
  }
  ASSERT_TRUE(running) << "the statement did not start\n" << run.Trace();
  ASSERT_EQ(::kill(run.Pid(), c.signal), 0);
  const int status = run.Wait(120000);
  SCOPED_TRACE(run.Trace());
  ASSERT_NE(status, -1) << "the statement was not cancelled";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
  EXPECT_TRUE(Contains(
      run.Err(), std::string("Stopped by ") + c.name + ": the running statement was cancelled"));
  EXPECT_FALSE(Exists(app_ / "ZEM10.started"));
  for (const auto& e : fs::directory_iterator(virtualBase_))
    ADD_FAILURE() << "left behind: " << e.path();

  EXPECT_EQ(Validate(db_), "");
  EXPECT_EQ(zemdb::Scalar(db_, "select count(*) from SCRATCH"), "0");
  EXPECT_NE(zemdb::Scalar(db_, "select count(*) from DMPB"), "0");

  zemdb::Exec(db_, {"delete from HOLD"});
  TProgram next(app_, Env());
  const int nextStatus = next.Wait(300000);
  SCOPED_TRACE(next.Trace());
  EXPECT_EQ(ExitCode(nextStatus), 0);
  EXPECT_TRUE(Contains(next.Out(), kDoneLine));
  EXPECT_EQ(Validate(db_), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedBySignal,
                         ::testing::Values(TSignalCase{"SIGTERM", SIGTERM},
                                           TSignalCase{"SIGINT", SIGINT}),
                         [](const ::testing::TestParamInfo<TSignalCase>& i) {
                           return std::string(i.param.name);
                         });

// ---------------------------------------------------------------------------
// Fault 6: a DATA folder or a database that is there but cannot be reached.

struct TUnreachableCase {
  const char* name;
  bool asOtherUser;  // needs a user that permissions hold back
  void (*spoil)(const std::string& app);
  const char* reason;
};

const TUnreachableCase kUnreachable[] = {
    {"DataFolderCannotBeEntered", true,
     [](const std::string& app) { ::chmod((app + "/DATA").c_str(), 0600); },
     "cannot be looked up: a folder on its way cannot be entered (Permission denied)"},
    {"DatabaseCannotBeRead", true,
     [](const std::string& app) { ::chmod((app + "/DATA/ZEM.FDB").c_str(), 0200); },
     "cannot be read: Permission denied"},
    {"DataIsALoopOfLinks", false,
     [](const std::string& app) {
       fs::remove_all(app + "/DATA");
       fs::create_directory_symlink(app + "/DATA", app + "/DATA");
     },
     "cannot be looked up: Too many levels of symbolic links"},
    {"DatabaseIsAFolder", false,
     [](const std::string& app) {
       fs::remove(app + "/DATA/ZEM.FDB");
       fs::create_directories(app + "/DATA/ZEM.FDB");
     },
     "is a folder, not a database file"},
};

class UnreachableDatabase : public DatabaseAccessRun,
                            public ::testing::WithParamInterface<TUnreachableCase> {};

TEST_P(UnreachableDatabase, IsAnErrorWithItsReasonNotANoDatabaseRun) {
  const TUnreachableCase& c = GetParam();
  std::optional<TUser> user;
  if (c.asOtherUser) {
    // Root passes every permission: the program runs as nobody.
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      ASSERT_NE(nobody, nullptr);
      user = TUser{nobody->pw_uid, nobody->pw_gid, {}};
    }
    ::chmod(app_.Path().c_str(), 0777);
    ::chmod((app_ / "DATA").c_str(), 0777);
    ::chmod(db_.c_str(), 0666);
  }
  c.spoil(app_.Path());
  TProgram run(app_, Env(), user);
  const int status = run.Wait(120000);
  SCOPED_TRACE(run.Trace());
  EXPECT_GT(ExitCode(status), 0);
  EXPECT_TRUE(
      Contains(run.Err(), "The customer database \"" + app_.Path() + "/DATA/ZEM.FDB\" " + c.reason))
      << c.reason;
  EXPECT_FALSE(Contains(run.Out(), kSyncLine));
  EXPECT_FALSE(Exists(app_ / "ZEM10.started"));
  ::chmod((app_ / "DATA").c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreachableDatabase, ::testing::ValuesIn(kUnreachable),
                         [](const ::testing::TestParamInfo<TUnreachableCase>& i) {
                           return std::string(i.param.name);
                         });

// ---------------------------------------------------------------------------
// Fault 10: an ordinary user and Firebird's lock folder.

// A system user of its own for the test, removed afterwards.
class TThrowawayUser {
 public:
  TThrowawayUser() {
    name_ = "upzt" + std::to_string(::getpid() % 100000);
    const std::string cmd =
        "useradd --system --no-create-home --shell /usr/sbin/nologin " + name_ + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return;
    if (const passwd* pw = ::getpwnam(name_.c_str())) {
      user_ = TUser{pw->pw_uid, pw->pw_gid, {}};
    }
  }
  ~TThrowawayUser() {
    if (user_) {
      const std::string cmd = "userdel " + name_ + " >/dev/null 2>&1";
      if (std::system(cmd.c_str()) != 0) {
      }
    }
  }
  const std::optional<TUser>& User() const { return user_; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::optional<TUser> user_;
};

TEST_F(DatabaseAccessRun, AUserOutsideTheFirebirdGroupIsToldWhatIsMissingAndHowToGrantIt) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root: the test makes a user of its own and a lock folder owned by "
                    "the group firebird";
  const group* firebird = ::getgrnam("firebird");
  if (!firebird) GTEST_SKIP() << "there is no group firebird (Firebird's server package makes it)";
  const gid_t firebirdGid = firebird->gr_gid;
  TThrowawayUser account;
  ASSERT_TRUE(account.User()) << "useradd failed";
  TUser user = *account.User();

  // Firebird's lock folder as Debian makes it: firebird:firebird, 0770.
  TTempDir lockParent;
  ::chmod(lockParent.Path().c_str(), 0755);
  const std::string lock = lockParent / "firebird";
  fs::create_directory(lock);
  ASSERT_EQ(::chown(lock.c_str(), 0, firebirdGid), 0);
  ::chmod(lock.c_str(), 0770);
  // The installation belongs to the user.
  for (const auto& e : fs::recursive_directory_iterator(app_.Path()))
    ASSERT_EQ(::chown(e.path().c_str(), user.uid, user.gid), 0);
  ASSERT_EQ(::chown(app_.Path().c_str(), user.uid, user.gid), 0);
  std::vector<std::string> env = Env();
  env.push_back("FIREBIRD_LOCK=" + lock);

  {
    TProgram run(app_, env, user);
    const int status = run.Wait(120000);
    SCOPED_TRACE(run.Trace());
    EXPECT_GT(ExitCode(status), 0);
    const std::string advice =
        "The embedded Firebird engine keeps its locks in the folder " + lock +
        " (owner root:firebird, mode 0770), which user \"" + account.Name() +
        "\" may not use. Grant it by membership of the group \"firebird\": as root run "
        "\"adduser " +
        account.Name() + " firebird\", then log in again.";
    EXPECT_TRUE(Contains(run.Err(), advice)) << advice;
    EXPECT_FALSE(Contains(run.Out(), kDoneLine));
  }
  // Granted as the error says, the same user's run goes through.
  user.groups = {firebirdGid};
  TProgram run(app_, env, user);
  const int status = run.Wait(300000);
  SCOPED_TRACE(run.Trace());
  EXPECT_EQ(ExitCode(status), 0);
  EXPECT_TRUE(Contains(run.Out(), kDoneLine));
}

// ---------------------------------------------------------------------------
// Fault 9: a server that drops connection attempts.

// The run waits for the silent server once, for the connect timeout (15
// seconds), not for the system's own time-out of over two minutes.
TEST_F(DatabaseAccessRun, AServerThatDropsConnectionAttemptsIsWaitedForOnceForTheTimeout) {
  fbtest::DroppingServer server;
  ASSERT_TRUE(server.Full()) << "the listening queue could not be filled";
  const std::string address = "127.0.0.1/" + std::to_string(server.Port());
  WriteFile(app_ / "server.txt", "SERVERIP:" + address + "\r\nSERVERPATH:/srv/zem\r\n");
  TProgram run(app_, Env());
  // Generous: one timeout and the rest of the run.
  const int status = run.Wait(75000);
  SCOPED_TRACE(run.Trace());
  ASSERT_NE(status, -1) << "the run still waits";
  EXPECT_GT(ExitCode(status), 0);
  const std::string reason = "the server 127.0.0.1 (port " + std::to_string(server.Port()) +
                             ") did not answer the connection within 15 seconds";
  // The first look at the database (before its copy) finds it out, and the
  // run ends there.
  EXPECT_TRUE(Contains(run.Out(), "Cập nhật chưa xong: Cannot attach to database \"" + address +
                                      ":/srv/zem/ZEM.FDB\""));
  EXPECT_TRUE(Contains(run.Out(), reason));
  EXPECT_TRUE(Contains(run.Err(), reason + ", the connection timeout"));
  EXPECT_FALSE(Contains(run.Out(), kDoneLine));
  EXPECT_FALSE(Exists(app_ / "ZEM10.started"));
}

// ---------------------------------------------------------------------------
// Fault 2: Vietnamese letters in the folders.

struct TFolderCase {
  const char* name;
  bool onServer;
};

class VietnameseFolder : public DatabaseAccessRun,
                         public ::testing::WithParamInterface<TFolderCase> {
 protected:
  void TearDown() override {
    std::error_code ec;
    if (!serverFolder_.empty()) fs::remove_all(serverFolder_, ec);
  }
  std::string serverFolder_;
};

// The installation in "Kế toán", its database in "Kế toán/DATA" or on a
// server in a folder of that name: the whole run goes through.
TEST_P(VietnameseFolder, TheWholeRunGoesThrough) {
  const TFolderCase& c = GetParam();
  TTempDir root;
  const std::string folder = root / "Kế toán";
  fs::create_directories(folder + "/DATA");
  fs::copy_file(app_ / "upzem10x", folder + "/upzem10x");
  fs::copy_file(db_, folder + "/DATA/ZEM.FDB");
  WriteFile(folder + "/ZEM10.EXE", "#!/bin/sh\npwd > ZEM10.started\n", 0755);
  std::vector<std::string> env = Env();
  std::string checked = folder + "/DATA/ZEM.FDB";
  zemdb::TLogin login;
  if (c.onServer) {
    const auto server = fbtest::PrivateServer();
    ASSERT_TRUE(server) << fbtest::NoServerHint();
    serverFolder_ = server->dataDir + "/Kế toán " + std::to_string(::getpid());
    fs::create_directories(serverFolder_);
    fs::copy_file(db_, serverFolder_ + "/ZEM.FDB");
    const std::string address = server->host + "/" + std::to_string(server->port);
    WriteFile(folder + "/server.txt",
              "SERVERIP:" + address + "\r\nSERVERPATH:" + serverFolder_ + "\r\n");
    env.push_back("ISC_USER=" + server->user);
    env.push_back("ISC_PASSWORD=" + server->password);
    checked = address + ":" + serverFolder_ + "/ZEM.FDB";
    login = {server->user, server->password};
  }
  TProgram run(folder, env);
  const int status = run.Wait(300000);
  SCOPED_TRACE(run.Trace());
  EXPECT_EQ(ExitCode(status), 0);
  EXPECT_FALSE(Contains(run.Out(), "Error: "));
  EXPECT_TRUE(Contains(run.Out(), kDoneLine));
  // The structure reached the reference's: DMPB has its ID column.
  const std::string select =
      "select count(*) from RDB$RELATION_FIELDS where "
      "RDB$RELATION_NAME = 'DMPB' and RDB$FIELD_NAME = 'ID'";
  EXPECT_EQ(zemdb::Scalar(checked, select, login), "1");
  if (!c.onServer) return;
  // And by isql-fb, a client in a process of its own.
  const std::string script = root / "check.sql";
  WriteFile(script, "select 'HAS_ID=' || (" + select + ") from RDB$DATABASE;\n", 0644);
  const fbtest::IsqlResult r =
      fbtest::RunIsqlFile(checked, script, "UTF8", login.User, login.Password);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("HAS_ID=1"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, VietnameseFolder,
                         ::testing::Values(TFolderCase{"Local", false},
                                           TFolderCase{"OnServer", true}),
                         [](const ::testing::TestParamInfo<TFolderCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
