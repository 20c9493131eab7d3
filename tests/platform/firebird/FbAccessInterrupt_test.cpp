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

class FbInterrupt : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The child runs a statement that never ends; the signal cancels it, the
// transaction is rolled back, the database detached, and the child ends by
// the signal with a line saying so.
TEST_F(FbInterrupt, ARunningStatementIsCancelledRolledBackAndTheProcessEndsByTheSignal) {
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    // The child (this program started again) works on the parent's database,
    // named in the environment.
    const std::string variable = "UPZ_INTERRUPT_TEST_DB_" + std::to_string(sig);
    std::optional<fbtest::TempDatabase> made;
    std::string path;
    if (const char* given = std::getenv(variable.c_str())) {
      path = given;
    } else {
      made.emplace();
      ASSERT_TRUE(made->RunScript("create table T (N integer); insert into T values (-1);"));
      path = made->path();
      ::setenv(variable.c_str(), path.c_str(), 1);
    }
    const auto configure = [&](TFbDatabase& db) {
      db.SetDBName(path);
      db.DBParams().Add("user_name=SYSDBA");
      db.DBParams().Add("lc_ctype=UTF8");
    };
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
    const std::string name = sig == SIGTERM ? "SIGTERM" : "SIGINT";
    EXPECT_EXIT(endless(), ::testing::KilledBySignal(sig),
                "operation was cancelled(.|\n)*Stopped by " + name +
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
    EXPECT_EQ(Validate(path), "");
  }
}

// The first signal waits for the work to reach the access layer; a second one
// does not wait.
TEST_F(FbInterrupt, OnlyASecondSignalEndsTheProcessAtOnce) {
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
