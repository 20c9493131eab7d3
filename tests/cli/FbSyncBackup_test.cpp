// fbsync apply --backup FILE: Firebird copies the target before the first
// change; the copy restores the target as it was; no copy, no change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FbSyncProcess.h"
#include "support/fbtest.h"

using fbsynctest::Contains;
using fbsynctest::Result;
using fbsynctest::RunFbSync;
namespace fs = std::filesystem;

namespace {

const char* const kMaster =
    "create table KH (ID integer not null primary key, TEN varchar(40), EMAIL varchar(60));\n"
    "create table HD (ID integer not null primary key, KH_ID integer);\n";
const char* const kTarget =
    "create table KH (ID integer not null primary key, TEN varchar(40), GHI_CHU varchar(80));\n"
    "insert into KH values (1, 'Công ty Hòa Bình', 'khách quen');\n"
    "insert into KH values (2, 'Cửa hàng Đông Á', null);\n";

TEST(FbSyncBackup, ApplyCopiesTheTargetFirstAndTheCopyRestoresIt) {
  fbtest::NoEnvCredentials noEnv;
  fbtest::TempDatabase master("UTF8", 3, "master.fdb");
  fbtest::TempDatabase target("UTF8", 3, "target.fdb");
  ASSERT_TRUE(master.RunScript(kMaster));
  ASSERT_TRUE(target.RunScript(kTarget));
  const std::string before = fbtest::ExtractDdl(target.path());
  const std::string copy = target.dir().file("target-before.nbk");

  Result r =
      RunFbSync({"apply", master.path(), target.path(), "--backup", copy, "--allow-data-loss"});
  ASSERT_EQ(r.exitCode, 0) << r.All();
  EXPECT_TRUE(Contains(r.out, "Copy of " + target.path() + " written to " + copy)) << r.out;
  // The copy is announced before the first statement.
  EXPECT_LT(r.out.find("Copy of "), r.out.find("HD: create")) << r.out;
  ASSERT_NE(fbtest::ExtractDdl(target.path()), before);

  const std::string restored = target.dir().file("restored.fdb");
  ASSERT_TRUE(fbtest::RestoreCopy(copy, restored));
  EXPECT_EQ(fbtest::ExtractDdl(restored), before);
  // The rows with the column the apply dropped.
  const std::string query = target.dir().file("rows.sql");
  {
    std::ofstream f(query);
    f << "select ID, TEN, GHI_CHU from KH order by ID;\n";
  }
  const fbtest::IsqlResult rows = fbtest::RunIsqlFile(restored, query);
  EXPECT_EQ(rows.exitCode, 0) << rows.output;
  for (const char* v : {"Công ty Hòa Bình", "khách quen", "Cửa hàng Đông Á"})
    EXPECT_TRUE(Contains(rows.output, v)) << v << "\n" << rows.output;
}

TEST(FbSyncBackup, NoCopyNoChange) {
  fbtest::NoEnvCredentials noEnv;
  fbtest::TempDatabase master("UTF8", 3, "master.fdb");
  fbtest::TempDatabase target("UTF8", 3, "target.fdb");
  ASSERT_TRUE(master.RunScript(kMaster));
  ASSERT_TRUE(target.RunScript(kTarget));
  const std::string before = fbtest::ExtractDdl(target.path());
  const std::string copy = target.dir().file("missing/target-before.nbk");

  Result r = RunFbSync({"apply", master.path(), target.path(), "--backup", copy});
  EXPECT_EQ(r.exitCode, 1) << r.All();
  EXPECT_TRUE(Contains(r.err, "Cannot copy database \"" + target.path() + "\" to \"" + copy))
      << r.err;
  EXPECT_TRUE(Contains(r.err, "no copy, so nothing was changed")) << r.err;
  EXPECT_FALSE(Contains(r.out, "HD: create")) << r.out;
  EXPECT_EQ(fbtest::ExtractDdl(target.path()), before);
  EXPECT_FALSE(fs::exists(copy));
}

TEST(FbSyncBackup, ATargetOnAServerIsCopiedByTheServer) {
  fbtest::NoEnvCredentials noEnv;
  const auto server = fbtest::PrivateServer();
  ASSERT_TRUE(server) << fbtest::NoServerHint();
  fbtest::TempDatabase master("UTF8", 3, "master.fdb");
  fbtest::ServerDatabase target(*server, "UTF8");
  ASSERT_TRUE(master.RunScript(kMaster));
  ASSERT_TRUE(target.RunScript(kTarget));
  const std::string before = fbtest::ExtractDdl(target.name(), server->user, server->password);
  const std::string copy =
      server->dataDir + "/fbsync-backup-" + std::to_string(::getpid()) + ".fbk";

  Result r =
      RunFbSync({"apply", master.path(), target.name(), "--backup", copy, "--allow-data-loss"},
                {"ISC_USER=" + server->user, "ISC_PASSWORD=" + server->password});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_TRUE(Contains(r.out, "written to " + copy + " on its server")) << r.out;
  EXPECT_FALSE(Contains(r.All(), server->password));
  // The server's folder is on this machine in the tests.
  fbtest::TempDir local;
  const std::string restored = local.file("restored.fdb");
  ASSERT_TRUE(fbtest::RestoreCopy(copy, restored));
  EXPECT_EQ(fbtest::ExtractDdl(restored), before);
  std::error_code ec;
  fs::remove(copy, ec);
}

}  // namespace
