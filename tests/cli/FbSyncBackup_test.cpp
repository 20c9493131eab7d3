// fbsync apply --backup FILE: Firebird copies the target before the first
// change; the copy restores the target as it was; no copy, no change; only a
// new plain file is written, one per target.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "FbSyncProcess.h"
#include "support/fbtest.h"

using fbsynctest::Contains;
using fbsynctest::Result;
using fbsynctest::RunFbSync;
namespace fs = std::filesystem;

namespace {

// The master has EMAIL where the target has GHI_CHU, and it has HD, which the target lacks. Apply
// must therefore create HD and drop GHI_CHU, a column that holds data, which is why the runs pass
// --allow-data-loss.
const char* const kMaster =
    "create table KH (ID integer not null primary key, TEN varchar(40), EMAIL varchar(60));\n"
    "create table HD (ID integer not null primary key, KH_ID integer);\n";
// The rows hold Vietnamese text with diacritics, read back later from the restored copy to show it
// keeps the dropped column's values and the UTF8 text.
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
  // The target's DDL before apply, compared below with the changed target and with the restored
  // copy.
  const std::string before = fbtest::ExtractDdl(target.path());
  // The copy goes beside the target in the test's temporary folder, under a name that nothing
  // holds yet.
  const std::string copy = target.dir().file("target-before.nbk");

  Result r =
      RunFbSync({"apply", master.path(), target.path(), "--backup", copy, "--allow-data-loss"});
  ASSERT_EQ(r.exitCode, 0) << r.All();
  // The success line names both the target and the copy path exactly as they were given on the
  // command line.
  EXPECT_TRUE(Contains(r.out, "Copy of " + target.path() + " written to " + copy)) << r.out;
  // The copy is announced before the first statement.
  EXPECT_LT(r.out.find("Copy of "), r.out.find("HD: create")) << r.out;
  // This proves apply changed the target, so the restored copy matching before is not trivially
  // true.
  ASSERT_NE(fbtest::ExtractDdl(target.path()), before);

  const std::string restored = target.dir().file("restored.fdb");
  // The copy is restored under a new name, so the target stays as apply left it.
  ASSERT_TRUE(fbtest::RestoreCopy(copy, restored));
  EXPECT_EQ(fbtest::ExtractDdl(restored), before);
  // The rows with the column the apply dropped.
  const std::string query = target.dir().file("rows.sql");
  {
    // The stream closes at the end of this block, so the query is on disk before isql reads it.
    std::ofstream f(query);
    f << "select ID, TEN, GHI_CHU from KH order by ID;\n";
  }
  // The query runs against the restored database, because the target no longer has GHI_CHU after
  // apply.
  const fbtest::IsqlResult rows = fbtest::RunIsqlFile(restored, query);
  EXPECT_EQ(rows.exitCode, 0) << rows.output;
  // The GHI_CHU value of row 1 is among the checked strings, so a copy taken after the column was
  // dropped fails here.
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
  // The folder named missing is never created, so the copy cannot be written there.
  const std::string copy = target.dir().file("missing/target-before.nbk");

  Result r = RunFbSync({"apply", master.path(), target.path(), "--backup", copy});
  EXPECT_EQ(r.exitCode, 1) << r.All();
  EXPECT_TRUE(Contains(r.err, "Cannot copy database \"" + target.path() + "\" to \"" + copy))
      << r.err;
  EXPECT_TRUE(Contains(r.err, "no copy, so nothing was changed")) << r.err;
  // The line apply prints when it creates HD must not appear.
  EXPECT_FALSE(Contains(r.out, "HD: create")) << r.out;
  EXPECT_EQ(fbtest::ExtractDdl(target.path()), before);
  // A failed copy leaves no file under the requested name.
  EXPECT_FALSE(fs::exists(copy));
}

TEST(FbSyncBackup, ATargetOnAServerIsCopiedByTheServer) {
  fbtest::NoEnvCredentials noEnv;
  // Without a test server, this assertion fails with the NoServerHint message.
  const auto server = fbtest::PrivateServer();
  ASSERT_TRUE(server) << fbtest::NoServerHint();
  fbtest::TempDatabase master("UTF8", 3, "master.fdb");
  fbtest::ServerDatabase target(*server, "UTF8");
  ASSERT_TRUE(master.RunScript(kMaster));
  ASSERT_TRUE(target.RunScript(kTarget));
  const std::string before = fbtest::ExtractDdl(target.name(), server->user, server->password);
  // A full path in the server's data folder, made unique per test process by the process id.
  const std::string copy =
      server->dataDir + "/fbsync-backup-" + std::to_string(::getpid()) + ".fbk";

  // The login is given only in the fbsync process's environment, not on its command line.
  Result r =
      RunFbSync({"apply", master.path(), target.name(), "--backup", copy, "--allow-data-loss"},
                {"ISC_USER=" + server->user, "ISC_PASSWORD=" + server->password});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_TRUE(Contains(r.out, "written to " + copy + " on its server")) << r.out;
  // The password must appear nowhere in the run's output.
  EXPECT_FALSE(Contains(r.All(), server->password));
  // The server's folder is on this machine in the tests.
  fbtest::TempDir local;
  const std::string restored = local.file("restored.fdb");
  ASSERT_TRUE(fbtest::RestoreCopy(copy, restored));
  EXPECT_EQ(fbtest::ExtractDdl(restored), before);
  std::error_code ec;
  // The file is removed through an error code, so a failed removal does not throw.
  fs::remove(copy, ec);
}

// Something already holds the name, or the name is no file at all: refused
// before anything changes, and what holds the name is left exactly as it was.
TEST(FbSyncBackup, OnlyANewPlainFileIsWritten) {
  fbtest::NoEnvCredentials noEnv;
  fbtest::TempDatabase master("UTF8", 3, "master.fdb");
  fbtest::TempDatabase target("UTF8", 3, "target.fdb");
  ASSERT_TRUE(master.RunScript(kMaster));
  ASSERT_TRUE(target.RunScript(kTarget));
  const std::string before = fbtest::ExtractDdl(target.path());
  // A plain file with known content, which must still hold that content after every case.
  const std::string someones = target.dir().file("someones.txt");
  {
    std::ofstream f(someones);
    f << "someone's file";
  }
  const std::string dangling = target.dir().file("dangling.nbk");
  // A dangling link: nothing exists where it points, yet the link itself holds the name.
  fs::create_symlink(target.dir().file("nowhere/copy.nbk"), dangling);
  const std::string toFile = target.dir().file("to-file.nbk");
  // A link to someones, so writing through it would overwrite that file.
  fs::create_symlink(someones, toFile);
  const std::string folder = target.dir().file("a-folder");
  // An empty folder, which is checked after the loop to still be empty.
  fs::create_directory(folder);

  // Each name is paired with the reason its error must give. For example, stdout, STDOUT and -
  // count as standard output, /dev/stdout as a symbolic link and /dev/null as a device.
  struct {
    std::string name;
    const char* reason;
  } const cases[] = {
      {"stdout", "would be standard output"},
      {"STDOUT", "would be standard output"},
      {"-", "would be standard output"},
      {"/dev/stdout", "symbolic link"},
      {"/dev/null", "device"},
      {dangling, "symbolic link"},
      {toFile, "symbolic link"},
      {someones, "a file of that name exists already"},
      {folder, "it is a folder"},
  };
  // Each case is its own apply with --allow-data-loss, so only the --backup name can stop it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result r =
        RunFbSync({"apply", master.path(), target.path(), "--backup", c.name, "--allow-data-loss"});
    EXPECT_EQ(r.exitCode, 1) << r.All();
    EXPECT_TRUE(
        Contains(r.err, "Cannot copy database \"" + target.path() + "\" to \"" + c.name + "\": "))
        << r.err;
    EXPECT_TRUE(Contains(r.err, c.reason)) << r.err;
    EXPECT_TRUE(Contains(r.err, "no copy, so nothing was changed")) << r.err;
    // Only the first 300 characters of the output are shown on failure.
    EXPECT_FALSE(Contains(r.out, "written to")) << r.out.substr(0, 300);
    // The target's DDL is checked after each case, so a case that changed the target is caught at
    // that case.
    EXPECT_EQ(fbtest::ExtractDdl(target.path()), before);
  }
  // Each holder of a name as it was.
  EXPECT_EQ(fs::read_symlink(dangling), target.dir().file("nowhere/copy.nbk"));
  // Both links still point where they did, so nothing was written through them or in their place.
  EXPECT_EQ(fs::read_symlink(toFile), someones);
  EXPECT_EQ(fbsynctest::Slurp(someones), "someone's file");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
  // stdout and - are relative names, and neither became a file in the current folder.
  EXPECT_FALSE(fs::exists("stdout"));
  EXPECT_FALSE(fs::exists("-"));
}

// Several targets: the k-th target's copy is FILE with -k before its
// extension, each made before its own target changes and restoring it; a
// worker that cannot make its copy removes no other copy.
TEST(FbSyncBackup, SeveralTargetsGetACopyEach) {
  fbtest::NoEnvCredentials noEnv;
  // The test runs once with one worker and once with two, on fresh databases each time.
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    fbtest::TempDatabase master("UTF8", 3, "master.fdb");
    fbtest::TempDatabase first("UTF8", 3, "first.fdb");
    fbtest::TempDatabase second("UTF8", 3, "second.fdb");
    ASSERT_TRUE(master.RunScript(kMaster));
    ASSERT_TRUE(first.RunScript(kTarget));
    // The second target has an extra table, so its copy differs from the first's and a copy
    // restored in place of the other would show.
    ASSERT_TRUE(second.RunScript(std::string(kTarget) + "create table RIENG (ID integer);\n"));
    const std::string before1 = fbtest::ExtractDdl(first.path());
    const std::string before2 = fbtest::ExtractDdl(second.path());
    // This is the name given, but the copies are written as before-1.nbk and before-2.nbk, and
    // nothing is written under this name itself.
    const std::string copy = master.dir().file("before.nbk");

    Result r = RunFbSync({"apply", master.path(), first.path(), second.path(), "--jobs", jobs,
                          "--backup", copy, "--allow-data-loss"});
    ASSERT_EQ(r.exitCode, 0) << r.All();
    EXPECT_FALSE(fs::exists(copy));
    const std::string copy1 = master.dir().file("before-1.nbk");
    const std::string copy2 = master.dir().file("before-2.nbk");
    EXPECT_TRUE(Contains(r.out, "Copy of " + first.path() + " written to " + copy1)) << r.out;
    EXPECT_TRUE(Contains(r.out, "Copy of " + second.path() + " written to " + copy2)) << r.out;
    // Each copy is paired with its own target's DDL from before apply, and copy1 belongs to the
    // first target named on the command line.
    for (const auto& [file, before] : {std::pair{copy1, before1}, std::pair{copy2, before2}}) {
      // The same restore name is used for both copies, so it is removed after each check.
      const std::string restored = master.dir().file("restored.fdb");
      ASSERT_TRUE(fbtest::RestoreCopy(file, restored));
      EXPECT_EQ(fbtest::ExtractDdl(restored), before) << file;
      fs::remove(restored);
    }
    // Nothing but the copies is left beside them.
    for (const auto& e : fs::directory_iterator(master.dir().path()))
      EXPECT_FALSE(e.path().filename().string().starts_with(".partial-copy")) << e.path();
  }
}

// One of the copies' names is taken: no target changes, the holder stays.
TEST(FbSyncBackup, ATakenCopyNameOfOneTargetChangesNoTarget) {
  fbtest::NoEnvCredentials noEnv;
  fbtest::TempDatabase master("UTF8", 3, "master.fdb");
  fbtest::TempDatabase first("UTF8", 3, "first.fdb");
  fbtest::TempDatabase second("UTF8", 3, "second.fdb");
  ASSERT_TRUE(master.RunScript(kMaster));
  ASSERT_TRUE(first.RunScript(kTarget));
  ASSERT_TRUE(second.RunScript(kTarget));
  const std::string before1 = fbtest::ExtractDdl(first.path());
  const std::string before2 = fbtest::ExtractDdl(second.path());
  // Only the second target's copy name is taken while the first's is free, so the names must be
  // checked for every target before any target changes.
  const std::string taken = master.dir().file("before-2.nbk");
  {
    std::ofstream f(taken);
    f << "an earlier copy";
  }
  Result r = RunFbSync({"apply", master.path(), first.path(), second.path(), "--backup",
                        master.dir().file("before.nbk"), "--allow-data-loss"});
  EXPECT_EQ(r.exitCode, 1) << r.All();
  EXPECT_TRUE(Contains(r.err, "the copy of " + second.path() + " cannot be written to \"" + taken +
                                  "\": a file of that name exists already"))
      << r.err;
  EXPECT_TRUE(Contains(r.err, "no copy, so nothing was changed")) << r.err;
  EXPECT_EQ(fbtest::ExtractDdl(first.path()), before1);
  EXPECT_EQ(fbtest::ExtractDdl(second.path()), before2);
  // No copy of the first target is left behind either.
  EXPECT_FALSE(fs::exists(master.dir().file("before-1.nbk")));
  // The earlier copy keeps its content.
  EXPECT_EQ(fbsynctest::Slurp(taken), "an earlier copy");
}

// On a server the server writes the copy, and would write over whatever has
// the name: a name that is taken there, or is not known to be free, is
// refused before anything changes.
TEST(FbSyncBackup, OnAServerOnlyANameTheServerShowsFreeIsWritten) {
  fbtest::NoEnvCredentials noEnv;
  const auto server = fbtest::PrivateServer();
  ASSERT_TRUE(server) << fbtest::NoServerHint();
  fbtest::TempDatabase master("UTF8", 3, "master.fdb");
  fbtest::ServerDatabase target(*server, "UTF8");
  fbtest::ServerDatabase other(*server, "UTF8");
  ASSERT_TRUE(master.RunScript(kMaster));
  ASSERT_TRUE(target.RunScript(kTarget));
  ASSERT_TRUE(other.RunScript("create table KHAC (ID integer);"));
  const std::vector<std::string> login{"ISC_USER=" + server->user,
                                       "ISC_PASSWORD=" + server->password};
  const std::string before = fbtest::ExtractDdl(target.name(), server->user, server->password);
  const std::string otherDdl = fbtest::ExtractDdl(other.name(), server->user, server->password);
  // The other database's path on the server, which is the part of its name after the first colon.
  const std::string otherPath = other.name().substr(other.name().find(':') + 1);
  // A plain file in the server's data folder, holding a name the server would otherwise write
  // over.
  const std::string someones =
      server->dataDir + "/fbsync-someones-" + std::to_string(::getpid()) + ".fbk";
  {
    std::ofstream f(someones);
    f << "someone's file";
  }

  // The cases are an existing database and an existing file on the server, a relative name, and
  // stdout.
  struct {
    std::string name;
    const char* reason;
  } const cases[] = {
      {otherPath, "a database of that name exists already on the server"},
      {someones, "a file of that name exists already on the server"},
      {"fbsync-relative.fbk", "needs the full path"},
      {"stdout", "would be standard output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = RunFbSync(
        {"apply", master.path(), target.name(), "--backup", c.name, "--allow-data-loss"}, login);
    EXPECT_EQ(r.exitCode, 1) << r.All();
    EXPECT_TRUE(Contains(r.err, "Cannot copy database \"" + target.name() + "\" to \"" + c.name +
                                    "\" on its server: "))
        << r.err;
    EXPECT_TRUE(Contains(r.err, c.reason)) << r.err;
    EXPECT_TRUE(Contains(r.err, "no copy, so nothing was changed")) << r.err;
    EXPECT_FALSE(Contains(r.All(), server->password));
    EXPECT_EQ(fbtest::ExtractDdl(target.name(), server->user, server->password), before);
  }
  // The other database keeps its DDL, so its file was not written over.
  EXPECT_EQ(fbtest::ExtractDdl(other.name(), server->user, server->password), otherDdl);
  EXPECT_EQ(fbsynctest::Slurp(someones), "someone's file");
  std::error_code ec;
  // Removes the file this test placed in the server's folder.
  fs::remove(someones, ec);
}

}  // namespace
