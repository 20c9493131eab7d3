// The copies of a local customer database in their folder: names, copies made
// within one second, and how many stay.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/upBackup.h"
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

}  // namespace
