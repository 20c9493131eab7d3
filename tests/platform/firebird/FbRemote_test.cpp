// The access layer against the private Firebird 3 server of the tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/FbAccess.h"
#include "support/fbtest.h"

namespace {

bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// Each test needs the private server; SetUp fails it with a hint on how to start that server when
// no connection file is found.
class FbRemote : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = fbtest::PrivateServer();
    ASSERT_TRUE(s) << fbtest::NoServerHint();
    // Copied once per test; the tests build database names and credentials from these fields.
    server_ = *s;
  }
  // The message of the error Open raises, or "" when it connects.
  static std::string OpenError(TFbDatabase& db) {
    try {
      db.Open();
    } catch (const EFbError& e) {
      return e.what();
    }
    return "";
  }
  // Held for the whole test, as CreateServerDatabase and ~ServerDatabase hold one around their
  // attaches.
  fbtest::NoEnvCredentials noEnvCredentials_;
  fbtest::ServerInfo server_;
};

// Opens a query on db in a new transaction and returns the first column of its first row as text,
// or "<null>" for NULL.
std::string Scalar(TFbDatabase& db, const std::string& sql) {
  TFbTransaction tr;
  tr.SetDefaultDatabase(&db);
  TFbDataSet q;
  q.SetDatabase(&db);
  q.SetTransaction(&tr);
  q.SetSQLText(sql);
  q.Open();
  return q.Fields(0).IsNull() ? "<null>" : q.Fields(0).AsString();
}

}  // namespace

TEST_F(FbRemote, ConnectsOverTcpAndConvertsTheDatabasesCharacterSet) {
  // The database is created in WIN1252, and the script inserts a text whose letters lie outside
  // ASCII.
  fbtest::ServerDatabase rdb(server_, "WIN1252");
  ASSERT_TRUE(rdb.RunScript("create table t (s varchar(20)); insert into t values ('Grüße');"));
  TFbDatabase db;
  // Sets lc_ctype to WIN1252 as well, so the check at 61 sees the set the connection asked for.
  rdb.Configure(db, "WIN1252");
  db.Open();
  EXPECT_EQ(db.ConnectionCharSet(), "WIN1252");
  // The UTF-8 literal must come back unchanged, which needs a WIN1252 to UTF-8 conversion on the
  // way out.
  EXPECT_EQ(Scalar(db, "select s from t"), "Grüße");
  // The monitoring table names the transport of this attachment, which proves the open went over
  // TCP rather than through an embedded engine.
  EXPECT_EQ(Scalar(db,
                   "select trim(mon$remote_protocol) from mon$attachments "
                   "where mon$attachment_id = current_connection"),
            "TCPv4");
  TFbDatabaseFacts f = db.DatabaseFacts();
  EXPECT_TRUE(Contains(f.ServerVersion, "Firebird 3.0")) << f.ServerVersion;
  // ODS 12 is the on-disk structure of Firebird 3 databases.
  EXPECT_EQ(f.ODSMajorVersion, 12);
  EXPECT_EQ(f.DBSQLDialect, 3);
  db.Close();
}

TEST_F(FbRemote, FailuresNameWhatFailedAndNeverTheirPassword) {
  fbtest::ServerDatabase rdb(server_);
  struct Case {
    const char* what;
    std::string name;
    std::string password;
    std::vector<std::string> expected;
  };
  // The port is bound and released at once, so nothing should be listening on it when the test
  // connects.
  const int closedPort = fbtest::UnusedLocalPort();
  const std::string closedName = "127.0.0.1/" + std::to_string(closedPort) + ":/x/y.fdb";
  // A file in the server's data folder that no test creates.
  const std::string missing = server_.Name("no/such.fdb");
  const Case cases[] = {
      {"bad password",
       rdb.name(),
       "Wrong-Pass-123",
       {"Cannot attach to database \"" + rdb.name() + "\" as user \"" + server_.user + "\"",
        "Your user name and password are not defined"}},
      {"no server on the port",
       closedName,
       server_.password,
       {"Cannot attach to database \"" + closedName + "\"",
        "Unable to complete network request to host \"127.0.0.1\""}},
      {"wrong path",
       missing,
       server_.password,
       {"Cannot attach to database \"" + missing + "\"", "I/O error", "no/such.fdb"}},
  };
  for (const auto& c : cases) {
    // Names the failing case in each assertion message.
    SCOPED_TRACE(c.what);
    TFbDatabase db;
    db.SetDBName(c.name);
    db.DBParams().Add("user_name=" + server_.user);
    db.DBParams().Add("password=" + c.password);
    // Open must throw for every case; an empty message means it connected.
    std::string m = OpenError(db);
    ASSERT_FALSE(m.empty());
    for (const auto& e : c.expected) EXPECT_TRUE(Contains(m, e)) << m;
    // For the bad password case this is the wrong password, for the others the real one; neither
    // may appear in the message.
    EXPECT_FALSE(Contains(m, c.password)) << m;
    EXPECT_FALSE(db.Connected());
  }
}

TEST_F(FbRemote, AServerThatNeverAnswersFailsAfterTheConnectTimeout) {
  // A socket that listens but never accepts: the connection opens, no answer comes.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the kernel choose a free port; getsockname then reads that port back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The kernel completes the TCP handshake for queued connections without accept, so the client
  // connects but never receives a protocol reply.
  ASSERT_EQ(::listen(s, 4), 0);
  ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
  TFbDatabase db;
  db.SetDBName("127.0.0.1/" + std::to_string(ntohs(a.sin_port)) + ":/x.fdb");
  db.DBParams().Add("user_name=SYSDBA");
  // Without a timeout the Open below would wait for that reply.
  db.SetConnectTimeout(2);
  auto t0 = std::chrono::steady_clock::now();
  std::string m = OpenError(db);
  auto secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ::close(s);
  EXPECT_TRUE(Contains(m, "Cannot attach to database \"" + db.DBName() + "\"")) << m;
  // The bound is far above the timeout of 2 and only proves that Open returns rather than hangs.
  EXPECT_LT(secs, 30.0);
}

TEST_F(FbRemote, EnvironmentCredentialsOverrideTheParameters) {
  fbtest::ServerDatabase rdb(server_);
  TFbDatabase db;
  rdb.Configure(db);
  // The parameters hold a wrong password, so a successful Open shows that the environment password
  // was used.
  db.SetDBParam("password", "Wrong-Pass-123");
  {
    // ScopedEnv restores or removes ISC_PASSWORD when it leaves this block.
    fbtest::ScopedEnv p("ISC_PASSWORD", server_.password);
    db.Open();
    EXPECT_TRUE(db.Connected());
    db.Close();
  }
  db.SetDBParam("password", server_.password);
  // Now the parameters are right and the environment is wrong; the failure shows that the
  // environment still wins.
  fbtest::ScopedEnv p("ISC_PASSWORD", "Wrong-Pass-456");
  std::string m = OpenError(db);
  EXPECT_TRUE(Contains(m, "Your user name and password are not defined")) << m;
  // The environment password must not leak into the message either.
  EXPECT_FALSE(Contains(m, "Wrong-Pass-456")) << m;
}
