// Copies of a whole database made by Firebird (FbMakeCopy): embedded for a
// local file, by the private server for a database on it; each restored as the
// README says and compared with the database it was made of.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/FbBackup.h"
#include "support/fbtest.h"

namespace fs = std::filesystem;

namespace {

// Substring test for error messages. An empty part always matches.
bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// A table, an index and a view with non-ASCII rows, so a restore must bring back structure as well
// as data.
const char* const kRows =
    "create table KH (ID integer not null primary key, TEN varchar(40), SO_DU numeric(18,2));"
    "create index KH_TEN on KH (TEN);"
    "create view KH_NO as select ID, TEN from KH where SO_DU < 0;"
    "insert into KH values (1, 'Công ty Hòa Bình', 1250.50);"
    "insert into KH values (2, 'Cửa hàng Đông Á', -300);";

// Opens db, renders each KH row as ID|TEN|SO_DU on its own line, then closes. The same object can
// therefore be read before and after a copy. The transaction is never committed, only ended by
// Close.
std::string Rows(TFbDatabase& db) {
  db.Open();
  TFbTransaction tr;
  tr.SetDefaultDatabase(&db);
  TFbDataSet q;
  q.SetDatabase(&db);
  q.SetTransaction(&tr);
  q.SetSQLText("select ID, TEN, SO_DU from KH order by ID");
  q.Open();
  std::string rows;
  for (; !q.Eof(); q.Next())
    rows +=
        q.Fields(0).AsString() + "|" + q.Fields(1).AsString() + "|" + q.Fields(2).AsString() + "\n";
  db.Close();
  return rows;
}

// Returns the message of a failed copy, or an empty string when FbMakeCopy succeeds.
std::string CopyError(const TFbDatabase& db, const std::string& file) {
  try {
    FbMakeCopy(db, file);
  } catch (const EFbError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(FbBackup, ServiceTargetOfEachKindOfName) {
  struct {
    const char* name;
    const char* manager;
    const char* path;
    bool remote;
  } const cases[] = {
      {"/data/ZEM.FDB", "service_mgr", "/data/ZEM.FDB", false},
      {"srv:/data/ZEM.FDB", "srv:service_mgr", "/data/ZEM.FDB", true},
      {"127.0.0.1/3051:/data/Kế toán/ZEM.FDB", "127.0.0.1/3051:service_mgr",
       "/data/Kế toán/ZEM.FDB", true},
      {"srv:D:\\DATA\\ZEM.FDB", "srv:service_mgr", "D:\\DATA\\ZEM.FDB", true},
      {"inet://srv:3051/data/ZEM.FDB", "inet://srv:3051/service_mgr", "data/ZEM.FDB", true},
  };
  // A plain path is local and uses the local service manager. A host prefix moves the manager to
  // that host and stays off the path. For example, "srv:/data/ZEM.FDB" gives "srv:service_mgr" and
  // "/data/ZEM.FDB". The inet URL form drops the path's leading slash.
  for (const auto& c : cases) {
    const TFbServiceTarget t = FbServiceTarget(c.name);
    EXPECT_EQ(t.ServiceManager, c.manager) << c.name;
    EXPECT_EQ(t.DatabasePath, c.path) << c.name;
    EXPECT_EQ(t.Remote, c.remote) << c.name;
  }
}

TEST(FbBackup, LocalCopyRestoresTheRowsAndTheStructure) {
  fbtest::NoEnvCredentials noEnv;
  // The file name has non-ASCII characters and a space, and is copied like any other.
  fbtest::TempDatabase src("UTF8", 3, "Kế toán.fdb");
  ASSERT_TRUE(src.RunScript(kRows));
  TFbDatabase db;
  src.Configure(db);
  const std::string before = Rows(db);
  const std::string copy = src.dir().file("copy.nbk");

  FbMakeCopy(db, copy);
  ASSERT_TRUE(fs::exists(copy));
  // Changed after the copy: the copy keeps the earlier state.
  ASSERT_TRUE(src.RunScript("delete from KH; drop view KH_NO;"));

  const std::string restored = src.dir().file("restored.fdb");
  ASSERT_TRUE(fbtest::RestoreCopy(copy, restored));
  TFbDatabase back;
  src.Configure(back);
  back.SetDBName(restored);
  // The restored rows equal those read before the delete.
  EXPECT_EQ(Rows(back), before);
  EXPECT_TRUE(Contains(fbtest::ExtractDdl(restored), "CREATE VIEW KH_NO"));
}

TEST(FbBackup, ACopyThatCannotBeWrittenSaysWhyAndLeavesNothing) {
  fbtest::NoEnvCredentials noEnv;
  fbtest::TempDatabase src;
  TFbDatabase db;
  src.Configure(db);
  const std::string copy = src.dir().file("missing/copy.nbk");
  const std::string error = CopyError(db, copy);
  EXPECT_TRUE(Contains(error, "Cannot copy database \"" + src.path() + "\" to \"" + copy + "\""))
      << error;
  EXPECT_TRUE(Contains(error, "No such file or directory")) << error;
  // A failed copy leaves no file behind.
  EXPECT_FALSE(fs::exists(copy));

  // A file of the copy's name is not written over, nor removed.
  const std::string taken = src.dir().file("taken.nbk");
  {
    std::ofstream f(taken);
    f << "someone's file";
  }
  const std::string refused = CopyError(db, taken);
  EXPECT_TRUE(Contains(refused, "a file of that name exists already")) << refused;
  std::ifstream f(taken);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "someone's file");
}

class FbBackupOnServer : public ::testing::Test {
 protected:
  // Fails each test, with the hint, when no private server is available.
  void SetUp() override {
    auto s = fbtest::PrivateServer();
    ASSERT_TRUE(s) << fbtest::NoServerHint();
    server_ = *s;
    // A folder per process under the server's data directory. TearDown removes it and ignores
    // errors.
    folder_ = server_.dataDir + "/backup_" + std::to_string(::getpid());
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ec;
    // folder_ stays empty when SetUp failed before setting it, so nothing is removed.
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }
  fbtest::NoEnvCredentials noEnv_;
  fbtest::ServerInfo server_;
  std::string folder_;
};

TEST_F(FbBackupOnServer, TheServerWritesTheCopyInItsOwnFolder) {
  fbtest::ServerDatabase rdb(server_);
  ASSERT_TRUE(rdb.RunScript(kRows));
  TFbDatabase db;
  rdb.Configure(db);
  const std::string before = Rows(db);
  const std::string copy = folder_ + "/ZEM.fbk";

  FbMakeCopy(db, copy);
  // The server's folder is on this machine in the tests: the copy is read here.
  ASSERT_TRUE(fs::exists(copy));
  fbtest::TempDir local;
  const std::string restored = local.file("restored.fdb");
  ASSERT_TRUE(fbtest::RestoreCopy(copy, restored));
  TFbDatabase back;
  // The restore is a local file, so it is attached embedded with its own user and character set
  // rather than through the server's configuration.
  back.SetDBName(restored);
  back.DBParams().Add("user_name=SYSDBA");
  back.DBParams().Add("lc_ctype=UTF8");
  EXPECT_EQ(Rows(back), before);
}

TEST_F(FbBackupOnServer, FailuresNameTheDatabaseTheCopyAndFirebirdsReason) {
  fbtest::ServerDatabase rdb(server_);
  struct {
    const char* name;
    std::string file;
    std::string password;
    const char* reason;
  } const cases[] = {
      {"NoSuchFolder", folder_ + "/missing/ZEM.fbk", server_.password, "cannot open backup file"},
      {"BadPassword", folder_ + "/ZEM.fbk", "wrong", "Your user name and password"},
  };
  // Only the password differs between cases. Each message must name the database, the copy and "on
  // its server", plus the server's reason, and leave no file.
  for (const auto& c : cases) {
    TFbDatabase db;
    rdb.Configure(db);
    db.SetDBParam("password", c.password);
    const std::string error = CopyError(db, c.file);
    EXPECT_TRUE(Contains(
        error, "Cannot copy database \"" + rdb.name() + "\" to \"" + c.file + "\" on its server"))
        << c.name << ": " << error;
    EXPECT_TRUE(Contains(error, c.reason)) << c.name << ": " << error;
    EXPECT_FALSE(fs::exists(c.file)) << c.name;
  }
}
