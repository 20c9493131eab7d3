/*
 * Checks the base connection class without a server: it never connects and creates nothing, builds
 * the server string from its options by database type and protocol, copies types and options in
 * Assign, builds the connect report from database facts, and tells select statements by their
 * first word. The report is reached through a subclass that always claims to be connected and
 * counts the queries the report makes.
 */
#include "engine/access/dbcDBEngine.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CustomConnection, BaseIsNeverConnectedAndCreatesNothing) {
  TDBCCustomConnection c;
  std::vector<std::string> errors;
  // Also checks that the connection passes itself as the sender.
  c.OnErrorMessage = [&](TObject* sender, const std::string& t) {
    EXPECT_EQ(sender, &c);
    errors.push_back(t);
  };
  c.SetConnected(true);
  EXPECT_FALSE(c.Connected());
  EXPECT_EQ(c.CreateQuery(nullptr), nullptr);
  EXPECT_FALSE(c.CreateDatabase());
  // Exactly one error for both calls: the failed connect raises none, only CreateDatabase does.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "CREATE DATABASE not implemented (TDBCCustomConnection).");
  EXPECT_EQ(c.DatabaseType(), dbAbstract);
  EXPECT_EQ(c.ConnectionType(), cnAbstract);
  EXPECT_TRUE(c.SupportedDatabases().Empty());
  EXPECT_EQ(c.TestConnectInfo(), "");
}

TEST(CustomConnection, ConnectionString) {
  struct Case {
    TDatabaseType db;
    const char* host;
    TDBCProtocol protocol;
    int port;
    const char* expected;
  };
  // TCP with a port gives host/port:path and with port 0 host:path; no host gives the bare path;
  // SPX uses @; a named pipe gives \\host\path; local with a host still gives host:path; the
  // abstract type ignores the host.
  const Case cases[] = {
      {dbInterBase, "srv", ptTCP, 3050, "srv/3050:D:\\DB\\A.FDB"},
      {dbInterBase, "srv", ptTCP, 0, "srv:D:\\DB\\A.FDB"},
      {dbInterBase, "", ptTCP, 3050, "D:\\DB\\A.FDB"},
      {dbInterBase, "srv", ptSPX, 3050, "srv@D:\\DB\\A.FDB"},
      {dbInterBase, "srv", ptNamedPipe, 0, "\\\\srv\\D:\\DB\\A.FDB"},
      {dbInterBase, "srv", ptLocal, 0, "srv:D:\\DB\\A.FDB"},
      {dbAbstract, "srv", ptTCP, 3050, "D:\\DB\\A.FDB"},
  };
  for (const auto& c : cases) {
    TDBCCustomConnection cn;
    cn.SetDatabaseType(c.db);
    cn.ConnectionOptions().SetDatabaseName("D:\\DB\\A.FDB");
    cn.ConnectionOptions().SetHostName(c.host);
    cn.ConnectionOptions().SetProtocol(c.protocol);
    cn.ConnectionOptions().SetPort(c.port);
    EXPECT_EQ(cn.DBConnectionString(), c.expected);
  }
}

TEST(CustomConnection, AssignCopiesTypesAndOptions) {
  TDBCCustomConnection a, b;
  a.SetDatabaseType(dbInterBase);
  a.SetConnectionType(cnFIB);
  a.ConnectionOptions().SetDatabaseName("x.fdb");
  a.IBServerOptions().SetDBCharSet("win1252");
  b.Assign(&a);
  EXPECT_EQ(b.DatabaseType(), dbInterBase);
  EXPECT_EQ(b.ConnectionType(), cnFIB);
  EXPECT_EQ(b.ConnectionOptions().DatabaseName(), "x.fdb");
  // The character set is copied in upper case, "win1252" becoming "WIN1252".
  EXPECT_EQ(b.IBServerOptions().DBCharSet(), "WIN1252");
  TConnectionOptions notAConnection;
  // Assigning from an object that is not a connection throws EConvertError.
  EXPECT_THROW(b.Assign(&notAConnection), EConvertError);
}

// A connection that reports itself connected with fixed database facts.
class FakeConnected : public TDBCCustomConnection {
 public:
  bool Connected() override { return true; }
  // Each call hands back a base query on this connection and counts it, so the test can see that
  // the report queried.
  std::unique_ptr<TDBCQuery> CreateQuery(TComponent* owner) override {
    ++queries;
    return std::make_unique<TDBCQuery>(owner, this);
  }
  int queries = 0;
};

TEST(CustomConnection, ServerReport) {
  FakeConnected c;
  c.SetDatabaseType(dbInterBase);
  // With no server version set the report is empty even though the connection claims to be
  // connected.
  EXPECT_EQ(c.TestConnectInfo(), "");  // no server version read: nothing at all
  auto& db = c.IBServerOptions().IBDatabaseOptions();
  db.ServerVersion = "LI-V3.0.11 Firebird 3.0";
  db.ODSMajorVersion = 12;
  db.ODSMinorVersion = 0;
  db.DBSQLDialect = 3;
  db.SweepInterval = 20000;
  db.PageSize = 8192;
  db.NumBuffers = 2048;
  db.ForcedWrites = 1;
  c.ConnectionOptions().SetDatabaseName("/data/ZEM.FDB");
  // The client library and character set lines are absent while those options are empty; the
  // buffers line is 2048 pages of 8192 bytes, 16777216 bytes, shown as 16384 Kb.
  EXPECT_EQ(c.TestConnectInfo(),
            "LI-V3.0.11 Firebird 3.0\r\n"
            "Database name : /data/ZEM.FDB\r\n"
            "ODS version   : 12.0\r\n"
            "SQL Dialect   : 3\r\n"
            "Sweep interval: 20000\r\n"
            "Page size     : 8192\r\n"
            "Read-only     : False\r\n"
            "Forced writes : On\r\n"
            "Buffers       : 2048 pages (16384 Kb)\r\n");
  c.ConnectionOptions().SetClientLibrary("/usr/lib/libfbclient.so");
  c.IBServerOptions().SetDBCharSet("utf8");
  db.NumBuffers = 75;
  db.PageSize = 1024;
  std::string r = c.TestConnectInfo();
  // Once set, the client library line sits before the database name and the set, upper-cased,
  // before the ODS version; 75 pages of 1024 bytes are 75 Kb.
  EXPECT_NE(r.find("Client library: /usr/lib/libfbclient.so\r\nDatabase name"), std::string::npos);
  EXPECT_NE(r.find("Character set : UTF8\r\nODS version"), std::string::npos);
  EXPECT_NE(r.find("Buffers       : 75 pages (75 Kb)\r\n"), std::string::npos);
  // Halves round to even: 3 buffers of 512 bytes are 1.5 Kb -> 2; 5 of 512 are 2.5 Kb -> 2.
  db.PageSize = 512;
  db.NumBuffers = 3;
  EXPECT_NE(c.TestConnectInfo().find("(2 Kb)"), std::string::npos);
  db.NumBuffers = 5;
  EXPECT_NE(c.TestConnectInfo().find("(2 Kb)"), std::string::npos);
  // Building the report made at least one query through the connection.
  EXPECT_GT(c.queries, 0);
}

TEST(IsSelectSQL, Cases) {
  struct Case {
    const char* text;
    bool expected;
  };
  // Leading spaces, tabs, CR and LF are skipped and case is ignored; only the whole word select
  // counts, so WITH, EXECUTE BLOCK, a cut word and the empty text are not selects, and the bare
  // word with nothing after it is.
  const Case cases[] = {
      {"\r\n\r\n  select * from rdb$database", true},
      {"SELECT 1 FROM RDB$DATABASE", true},
      {"\tSeLeCt", true},
      {"WITH x AS (SELECT 1 FROM RDB$DATABASE) SELECT * FROM x", false},
      {"EXECUTE BLOCK AS BEGIN END", false},
      {"selec", false},
      {"", false},
      {"update t set a = 1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSelectSQL(c.text), c.expected) << c.text;
}
