// SIGINT and SIGTERM while the access layer works: each case runs in a child
// process of its own (a death test), whose end is checked, and the database
// it leaves is read afterwards.
#include "platform/FbAccessInterrupt.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/FbAccess.h"
#include "support/fbtest.h"

namespace {

// gfix -v -full on the database (credentials through the environment): its
// output, "" when it finds nothing wrong.
std::string Validate(const std::string& db, const std::string& user, const std::string& password) {
  fbtest::ScopedEnv u("ISC_USER", user);
  fbtest::ScopedEnv p("ISC_PASSWORD",
                      password.empty() ? std::nullopt : std::optional<std::string>(password));
  const std::string cmd = "gfix -v -full '" + db + "' 2>&1; echo \"exit $?\"";
  std::string out;
  if (FILE* f = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    ::pclose(f);
  }
  return out == "exit 0\n" ? "" : out;
}

struct TStopCase {
  const char* name;
  int signal;
  bool onServer;
};

void PrintTo(const TStopCase& c, std::ostream* os) {
  *os << c.name;
}

class FbInterrupt : public ::testing::TestWithParam<TStopCase> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The child runs a statement that never ends; the signal cancels it, the
// transaction is rolled back, the database detached, and the child ends by
// the signal with a line saying so. The database keeps nothing of it.
TEST_P(FbInterrupt, ARunningStatementIsCancelledRolledBackAndTheProcessEndsByTheSignal) {
  const TStopCase& c = GetParam();
  fbtest::NoEnvCredentials noEnv;
  std::string user = "SYSDBA", password;
  std::optional<fbtest::ServerInfo> server;
  if (c.onServer) {
    server = fbtest::PrivateServer();
    ASSERT_TRUE(server) << fbtest::NoServerHint();
    user = server->user;
    password = server->password;
  }
  // The child (this program started again) works on the parent's database,
  // named in the environment.
  const std::string variable = std::string("UPZ_INTERRUPT_TEST_DB_") + c.name;
  std::optional<fbtest::TempDatabase> local;
  std::optional<fbtest::ServerDatabase> remote;
  std::string name;
  if (const char* given = std::getenv(variable.c_str())) {
    name = given;
  } else {
    const char* script = "create table T (N integer); insert into T values (-1);";
    if (c.onServer) {
      remote.emplace(*server);
      ASSERT_TRUE(remote->RunScript(script));
      name = remote->name();
    } else {
      local.emplace();
      ASSERT_TRUE(local->RunScript(script));
      name = local->path();
    }
    ::setenv(variable.c_str(), name.c_str(), 1);
  }
  const auto configure = [&](TFbDatabase& db) {
    db.SetDBName(name);
    db.DBParams().Add("user_name=" + user);
    if (!password.empty()) db.DBParams().Add("password=" + password);
    db.DBParams().Add("lc_ctype=UTF8");
  };
  const int sig = c.signal;
  const auto endless = [&] {
    TFbInterruptGuard guard;
    TFbDatabase db;
    configure(db);
    db.Open();
    TFbTransaction tr;
    tr.SetDefaultDatabase(&db);
    TFbStatement st;
    st.SetDatabase(&db);
    st.SetTransaction(&tr);
    st.SetAutoStartTransaction(true);
    st.SetAutoCommit(true);
    st.SetSQLText(
        "execute block as declare i integer = 0; begin "
        "delete from T; "
        "while (1 = 1) do begin insert into T values (:i); i = i + 1; end end");
    std::thread([sig] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      ::kill(::getpid(), sig);
    }).detach();
    try {
      st.ExecQuery();
    } catch (const EFbError& e) {
      std::fprintf(stderr, "statement ended: %s\n", e.what());
    }
    // Whatever the caller does next with the database stops.
    st.SetSQLText("insert into T values (-2)");
    st.ExecQuery();
    std::_Exit(7);
  };
  const std::string signalName = sig == SIGTERM ? "SIGTERM" : "SIGINT";
  EXPECT_EXIT(endless(), ::testing::KilledBySignal(sig),
              "operation was cancelled(.|\n)*Stopped by " + signalName +
                  ": the running statement was cancelled, its transaction rolled back and "
                  "every database closed");
  ::unsetenv(variable.c_str());
  // Nothing of the stopped statement, nor of what came after, was committed.
  TFbDatabase db;
  configure(db);
  db.Open();
  TFbTransaction tr;
  tr.SetDefaultDatabase(&db);
  TFbDataSet q;
  q.SetDatabase(&db);
  q.SetTransaction(&tr);
  q.SetAutoStartTransaction(true);
  q.SetSQLText("select list(N) from T");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), "-1");
  q.Close();
  db.Close();
  EXPECT_EQ(Validate(name, user, password), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, FbInterrupt,
                         ::testing::Values(TStopCase{"SIGTERM", SIGTERM, false},
                                           TStopCase{"SIGINT", SIGINT, false},
                                           TStopCase{"SIGTERMOnServer", SIGTERM, true}),
                         [](const ::testing::TestParamInfo<TStopCase>& i) {
                           return std::string(i.param.name);
                         });

class FbInterruptSignals : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The first signal waits for the work to reach the access layer; a second one
// does not wait.
TEST_F(FbInterruptSignals, OnlyASecondSignalEndsTheProcessAtOnce) {
  struct TCase {
    const char* what;
    int signals;
    bool killed;
  } cases[] = {{"one signal, no database call after it", 1, false}, {"two signals", 2, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = [&] {
      TFbInterruptGuard guard;
      for (int i = 0; i < c.signals; ++i) ::raise(SIGTERM);
      std::_Exit(7);
    };
    if (c.killed) {
      EXPECT_EXIT(run(), ::testing::KilledBySignal(SIGTERM), "");
    } else {
      EXPECT_EXIT(run(), ::testing::ExitedWithCode(7), "");
    }
  }
}

}  // namespace
