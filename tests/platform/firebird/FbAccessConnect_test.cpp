// Connecting where the customer's installation is unusual: folders with
// Vietnamese letters, names holding control characters, servers that drop
// connection attempts.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/FbAccess.h"
#include "support/fbtest.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

std::string OpenError(TFbDatabase& db) {
  try {
    db.Open();
  } catch (const EFbError& e) {
    return e.what();
  }
  return "";
}

std::string Scalar(TFbDatabase& db, const std::string& sql) {
  TFbTransaction tr;
  tr.SetDefaultDatabase(&db);
  TFbDataSet q;
  q.SetDatabase(&db);
  q.SetTransaction(&tr);
  q.SetSQLText(sql);
  q.Open();
  return q.Fields(0).AsString();
}

struct TPathCase {
  const char* what;
  bool remote;
  const char* lcCtype;
};

// A database under "Kế toán/DATA/ZEM.FDB" is created, written and opened
// again by that very path, embedded and on a server, whatever the
// connection's character set: the name reaches the file system unchanged.
TEST(FbConnect, VietnameseLettersInTheFolderReachTheFileSystemUnchanged) {
  fbtest::NoEnvCredentials noEnv;
  const auto server = fbtest::PrivateServer();
  const TPathCase cases[] = {
      {"embedded, UTF8", false, "UTF8"},         {"embedded, WIN1258", false, "WIN1258"},
      {"embedded, no character set", false, ""}, {"server, UTF8", true, "UTF8"},
      {"server, WIN1258", true, "WIN1258"},
  };
  for (const TPathCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.remote && !server) {
      ADD_FAILURE() << fbtest::NoServerHint();
      continue;
    }
    fbtest::TempDir local;
    const std::string root =
        c.remote ? server->dataDir + "/vn-" + std::to_string(::getpid()) : local.path();
    const std::string folder = root + "/Kế toán/DATA";
    fs::create_directories(folder);
    const std::string file = folder + "/ZEM.FDB";
    TFbDatabase db;
    db.SetDBName(c.remote ? server->host + "/" + std::to_string(server->port) + ":" + file : file);
    db.DBParams().Add(std::string("user_name=") + (c.remote ? server->user : "SYSDBA"));
    if (c.remote) db.DBParams().Add("password=" + server->password);
    if (*c.lcCtype) db.DBParams().Add(std::string("lc_ctype=") + c.lcCtype);
    db.DBParams().Add("set_db_charset=UTF8");
    try {
      db.CreateDatabase();
      db.Close();
      EXPECT_TRUE(fs::is_regular_file(file));
      db.Open();
      // WIN1258 writes "ế" as two characters that Firebird cannot convert.
      if (std::string(c.lcCtype) == "UTF8") {
        EXPECT_EQ(Scalar(db, "select trim(mon$database_name) from mon$database"), file);
      }
      db.DropDatabase();
    } catch (const EFbError& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_FALSE(fs::exists(file));
    std::error_code ec;
    if (c.remote) fs::remove_all(root, ec);
  }
}

// A control character in a name is no part of any file or server name; sent
// on, a NUL byte would cut the name and Firebird's error text in two.
TEST(FbConnect, ANameWithAControlCharacterIsRefusedNamingTheCharacter) {
  fbtest::NoEnvCredentials noEnv;
  struct TCase {
    std::string name;
    std::string expected;
  } cases[] = {
      {"127.0.0.1:/srv\0x/ZEM.FDB"s,
       "Cannot attach to database \"127.0.0.1:/srv\\x00x/ZEM.FDB\": the name holds the control "
       "character U+0000 at character 15"},
      {"/srv/kế\ttoán/ZEM.FDB",
       "Cannot attach to database \"/srv/kế\\x09toán/ZEM.FDB\": the name holds the control "
       "character U+0009 at character 8"},
  };
  for (const TCase& c : cases) {
    TFbDatabase db;
    db.SetDBName(c.name);
    db.DBParams().Add("user_name=SYSDBA");
    const std::string m = OpenError(db);
    EXPECT_TRUE(m.starts_with(c.expected)) << m;
    EXPECT_EQ(m.find('\0'), std::string::npos);
    EXPECT_FALSE(db.Connected());
  }
}

double SecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Without a bound of its own the client waits for the system to give up on
// the connection, over two minutes; then the next attempt waits as long again.
TEST(FbConnect, AServerThatDropsConnectionAttemptsFailsAfterTheTimeoutAndOnlyOnce) {
  fbtest::NoEnvCredentials noEnv;
  fbtest::DroppingServer server;
  ASSERT_TRUE(server.Full()) << "the listening queue could not be filled";
  TFbDatabase db;
  const std::string name = "127.0.0.1/" + std::to_string(server.Port()) + ":/srv/zem/ZEM.FDB";
  db.SetDBName(name);
  db.DBParams().Add("user_name=SYSDBA");
  db.SetConnectTimeout(3);
  const auto t0 = std::chrono::steady_clock::now();
  const std::string first = OpenError(db);
  EXPECT_LT(SecondsSince(t0), 60.0) << "waited for the system's own time-out";
  EXPECT_TRUE(first.starts_with("Cannot attach to database \"" + name +
                                "\" as user \"SYSDBA\":\nthe server 127.0.0.1 (port " +
                                std::to_string(server.Port()) +
                                ") did not answer the connection within 3 seconds"))
      << first;
  // The same component does not wait a second time for the same server.
  const auto t1 = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenError(db), first);
  EXPECT_LT(SecondsSince(t1), 3.0) << "waited for the silent server again";
  // A new timeout is a new try.
  db.SetConnectTimeout(2);
  EXPECT_TRUE(Contains(OpenError(db), "did not answer the connection within 2 seconds"));
  EXPECT_FALSE(db.Connected());
}

}  // namespace
