// The copies of the customer database in their folder: names, copies made
// within one second, which stay, and what is never removed or written over.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/upBackup.h"
#include "platform/FbBackup.h"
#include "support/fbtest.h"

namespace fs = std::filesystem;

namespace {

std::time_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST(Backup, FileNamesCarryTheLocalDateAndTime) {
  const std::time_t when = LocalTime(2025, 1, 2, 3, 4, 5);
  EXPECT_EQ(BackupFileName(when, false), "ZEM-20250102-030405.nbk");
  EXPECT_EQ(BackupFileName(when, true), "ZEM-20250102-030405.fbk");
}

TEST(Backup, CopiesWithinOneSecondGetNamesOfTheirOwnAndTheLastThreeStay) {
  fbtest::NoEnvCredentials noEnv;
  fbtest::TempDatabase src;
  ASSERT_TRUE(src.RunScript("create table T (A integer); insert into T values (1);"));
  TFbDatabase db;
  src.Configure(db);
  std::vector<std::string> log;
  TBackupContext c;
  c.Database = &db;
  c.LocalFolder = src.dir().file("backup");
  c.Log = [&log](const std::string& l) { log.push_back(l); };
  c.When = LocalTime(2025, 6, 30, 23, 59, 58);

  std::vector<std::string> made;
  for (int i = 0; i < 4; ++i) made.push_back(BackupCustomerDatabase(c));
  EXPECT_EQ(made, (std::vector<std::string>{c.LocalFolder + "/ZEM-20250630-235958.nbk",
                                            c.LocalFolder + "/ZEM-20250630-235959.nbk",
                                            c.LocalFolder + "/ZEM-20250701-000000.nbk",
                                            c.LocalFolder + "/ZEM-20250701-000001.nbk"}));
  EXPECT_EQ(LocalBackups(c.LocalFolder),
            (std::vector<std::string>{"ZEM-20250630-235959.nbk", "ZEM-20250701-000000.nbk",
                                      "ZEM-20250701-000001.nbk"}));
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "Đã xoá bản sao lưu cũ " + c.LocalFolder + "/ZEM-20250630-235958.nbk"),
            log.end());
  EXPECT_FALSE(db.Connected());
}

std::string Read(const std::string& path) {
  std::ifstream f(path);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream f(path);
  f << text;
}

class BackupRetention : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(src_.RunScript("create table T (A integer); insert into T values (1);"));
    src_.Configure(db_);
    real_ = src_.dir().file("real.nbk");
    FbMakeCopy(db_, real_);
    c_.Database = &db_;
    c_.Log = [this](const std::string& l) { log_.push_back(l); };
    c_.When = LocalTime(2025, 6, 30, 12, 0, 0);
  }
  // A real copy of the database under the name.
  void Copy(const std::string& to) { fs::copy_file(real_, to); }
  bool Logged(const std::string& start) const {
    return std::any_of(log_.begin(), log_.end(),
                       [&](const std::string& l) { return l.starts_with(start); });
  }

  fbtest::NoEnvCredentials noEnv_;
  fbtest::TempDatabase src_;
  TFbDatabase db_;
  std::string real_;
  TBackupContext c_;
  std::vector<std::string> log_;
};

// Copies dated after the run (a clock that was ahead) never take the place of
// the copy just made; files named like copies that are no copies of this
// program's, and links, are left alone.
TEST_F(BackupRetention, TheNewCopyStaysAndOnlyTheProgramsOwnCopiesGo) {
  const std::string folder = src_.dir().file("backup");
  const std::string elsewhere = src_.dir().file("elsewhere");
  fs::create_directories(folder);
  fs::create_directories(elsewhere);
  for (const char* name :
       {"ZEM-20990101-080000.nbk", "ZEM-20990102-080000.nbk", "ZEM-20990103-080000.nbk"})
    Copy(folder + "/" + name);
  Write(folder + "/ZEM-20200101-000000.nbk", "the user's own");
  Copy(elsewhere + "/ZEM-20100101-000000.nbk");
  fs::create_symlink(elsewhere + "/ZEM-20100101-000000.nbk", folder + "/ZEM-20100101-000000.nbk");
  c_.LocalFolder = folder;

  const std::string made = BackupCustomerDatabase(c_);
  EXPECT_EQ(made, folder + "/ZEM-20250630-120000.nbk");
  EXPECT_EQ(LocalBackups(folder),
            (std::vector<std::string>{"ZEM-20250630-120000.nbk", "ZEM-20990102-080000.nbk",
                                      "ZEM-20990103-080000.nbk"}));
  EXPECT_TRUE(Logged("Đã xoá bản sao lưu cũ " + folder + "/ZEM-20990101-080000.nbk"));
  EXPECT_EQ(Read(folder + "/ZEM-20200101-000000.nbk"), "the user's own");
  EXPECT_TRUE(fs::is_symlink(folder + "/ZEM-20100101-000000.nbk"));
  EXPECT_TRUE(fs::exists(elsewhere + "/ZEM-20100101-000000.nbk"));
  const std::string restored = src_.dir().file("restored.fdb");
  EXPECT_TRUE(fbtest::RestoreCopy(made, restored));
}

// A copies' folder that is a symbolic link: the copy is made where it leads,
// and nothing there is removed.
TEST_F(BackupRetention, NothingIsRemovedThroughALinkedFolder) {
  const std::string elsewhere = src_.dir().file("elsewhere");
  fs::create_directories(elsewhere);
  const std::vector<std::string> old{"ZEM-20240101-080000.nbk", "ZEM-20240102-080000.nbk",
                                     "ZEM-20240103-080000.nbk", "ZEM-20240104-080000.nbk"};
  for (const std::string& name : old) Copy(elsewhere + "/" + name);
  const std::string linked = src_.dir().file("backup");
  fs::create_directory_symlink(elsewhere, linked);
  c_.LocalFolder = linked;

  const std::string made = BackupCustomerDatabase(c_);
  EXPECT_EQ(made, linked + "/ZEM-20250630-120000.nbk");
  for (const std::string& name : old) EXPECT_TRUE(fs::exists(elsewhere + "/" + name)) << name;
  EXPECT_TRUE(fs::exists(elsewhere + "/ZEM-20250630-120000.nbk"));
  EXPECT_TRUE(Logged("Không xoá bản sao lưu cũ nào trong " + linked))
      << ::testing::PrintToString(log_);
  EXPECT_FALSE(Logged("Đã xoá"));
}

// A name that holds something (a dangling link too) is passed over and left
// as it was.
TEST_F(BackupRetention, ATakenNameIsPassedOver) {
  const std::string folder = src_.dir().file("backup");
  fs::create_directories(folder);
  fs::create_symlink(src_.dir().file("nowhere"), folder + "/ZEM-20250630-120000.nbk");
  c_.LocalFolder = folder;
  EXPECT_EQ(BackupCustomerDatabase(c_), folder + "/ZEM-20250630-120001.nbk");
  EXPECT_EQ(fs::read_symlink(folder + "/ZEM-20250630-120000.nbk"), src_.dir().file("nowhere"));
}

// On a server the server writes the copy and would write over a file of its
// name: the name is asked about first, and a taken one passed over.
TEST(Backup, OnAServerATakenNameIsPassedOver) {
  fbtest::NoEnvCredentials noEnv;
  const auto server = fbtest::PrivateServer();
  ASSERT_TRUE(server) << fbtest::NoServerHint();
  fbtest::ServerDatabase rdb(*server);
  ASSERT_TRUE(rdb.RunScript("create table T (A integer);"));
  const std::string folder = server->dataDir + "/upbackup_" + std::to_string(::getpid()) + "/";
  fs::create_directories(folder);
  Write(folder + "ZEM-20250630-120000.fbk", "someone's file");
  TFbDatabase db;
  rdb.Configure(db);
  std::vector<std::string> log;
  TBackupContext c;
  c.Database = &db;
  c.ServerFolder = folder;
  c.Log = [&log](const std::string& l) { log.push_back(l); };
  c.When = LocalTime(2025, 6, 30, 12, 0, 0);

  EXPECT_EQ(BackupCustomerDatabase(c), folder + "ZEM-20250630-120001.fbk");
  EXPECT_EQ(Read(folder + "ZEM-20250630-120000.fbk"), "someone's file");
  EXPECT_TRUE(fs::exists(folder + "ZEM-20250630-120001.fbk"));
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace
