// The copy of the customer database that the real program makes before the
// structure phase: where it goes, that it is the database as it was before
// the run (restored as the README says: same rows, same isql-fb -x), which
// local copies stay, and that a copy that cannot be made ends
// the run with the database untouched and the application not restarted.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "support/fbtest.h"
#include "support/upzInstall.h"
#include "support/zemdb.h"

using namespace upztest;
namespace fs = std::filesystem;

namespace {

const std::string kBackupLine = "Đang sao lưu cơ sở dữ liệu...";
const std::string kSyncLine = "Đang thực hiện đồng bộ cấu trúc...";
const std::string kNoCopy = "Cập nhật chưa xong: không sao lưu được cơ sở dữ liệu.";

bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// The structure (isql-fb -x) and every row of every table of the database.
std::string Snapshot(const std::string& db, const zemdb::TLogin& login = {}) {
  std::string s = fbtest::ExtractDdl(db, login.User, login.Password);
  for (const auto& t : zemdb::Rows(db,
                                   "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where "
                                   "RDB$SYSTEM_FLAG = 0 and RDB$VIEW_BLR is null order by 1",
                                   login)) {
    s += "-- " + t[0] + "\n";
    for (const auto& row : zemdb::Rows(db, "select * from " + t[0] + " order by 1", login)) {
      for (const auto& v : row) s += v + "|";
      s += "\n";
    }
  }
  return s;
}

// The line that says where the copy is, and the copy's name in it.
std::string CopyNamed(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.starts_with(prefix)) return l.substr(prefix.size());
  return "";
}

size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

class BackupRun : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = app_ / "DATA/ZEM.FDB";
    zemdb::CopyVersion("old", db_);
    WriteFile(app_ / "ZEM10.EXE", "#!/bin/sh\npwd > ZEM10.started\n", 0755);
  }
  TRunResult Run(std::vector<std::string> env = {}) {
    fs::create_directories(virtualBase_);
    env.push_back("TMPDIR=" + tmp_.Path());
    env.push_back("UPZEM10X_VIRTUAL_BASE=" + virtualBase_);
    TRunResult r = app_.Run({}, env);
    // A started program would have written its note by the time it is looked at.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return r;
  }
  bool Restarted() const { return Exists(app_ / "ZEM10.started"); }

  TUpdaterLock lock_;
  TInstallation app_;
  TTempDir tmp_;
  std::string db_;
  const std::string virtualBase_ = tmp_.Path() + "/virtual";
};

TEST_F(BackupRun, LocalCopyIsTheDatabaseAsItWasBeforeTheRun) {
  const std::string before = Snapshot(db_);
  const TRunResult run = Run();
  SCOPED_TRACE("stdout:\n" + run.Out + "stderr:\n" + run.Err);
  ASSERT_EQ(run.ExitCode, 0);
  const std::vector<std::string> lines = run.OutLines();
  const std::string copy = CopyNamed(lines, "Đã sao lưu cơ sở dữ liệu vào ");
  EXPECT_TRUE(std::regex_match(
      copy,
      std::regex(std::regex_replace(app_.Path(), std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                 "/DATA/backup/ZEM-[0-9]{8}-[0-9]{6}\\.nbk")))
      << copy;
  EXPECT_LT(IndexOf(lines, kBackupLine), IndexOf(lines, kSyncLine));
  EXPECT_TRUE(Restarted());
  // The run changed the database; the copy is the database before it.
  ASSERT_NE(Snapshot(db_), before);
  const std::string restored = tmp_ / "restored.fdb";
  ASSERT_TRUE(fbtest::RestoreCopy(copy, restored));
  EXPECT_TRUE(Snapshot(restored) == before) << "the copy is not the database before the run";

  // The README's one step, in the application's folder, puts it back.
  const std::string name = fs::path(copy).filename().string();
  const fbtest::IsqlResult r = fbtest::RunFirebirdTool(
      {"bash", "-c",
       "cd '" + app_.Path() +
           "' && mv DATA/ZEM.FDB DATA/ZEM.FDB.hong && nbackup -R DATA/ZEM.FDB "
           "DATA/backup/" +
           name});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(Snapshot(db_) == before) << "the restored database is not the one before the run";
}

// Three copies stay: the one just made, and the newest two of the run's own
// earlier copies by the time in their names, even when those are dated after
// the run (a clock that was ahead); files named like copies that are none are
// left alone.
TEST_F(BackupRun, TheNewCopyAndTheNewestTwoOfTheEarlierCopiesStay) {
  const std::string folder = app_ / "DATA/backup";
  fs::create_directories(folder);
  const std::string real = tmp_ / "real.nbk";
  const fbtest::IsqlResult made = fbtest::RunFirebirdTool({"nbackup", "-B", "0", db_, real});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  for (const char* name : {"ZEM-20240101-080000.nbk", "ZEM-20990101-080000.nbk",
                           "ZEM-20990102-080000.nbk", "ZEM-20990103-080000.nbk"})
    fs::copy_file(real, folder + "/" + name);
  // Not copies of the updater's: left alone.
  WriteFile(folder + "/ZEM-20200101-000000.nbk", "the user's own");
  WriteFile(folder + "/ZEM-ban-sao-tay.nbk", "the user's own");
  WriteFile(folder + "/ghi-chu.txt", "notes");
  const TRunResult run = Run();
  SCOPED_TRACE("stdout:\n" + run.Out + "stderr:\n" + run.Err);
  ASSERT_EQ(run.ExitCode, 0);
  const std::string copy =
      fs::path(CopyNamed(run.OutLines(), "Đã sao lưu cơ sở dữ liệu vào ")).filename().string();
  ASSERT_FALSE(copy.empty());
  std::vector<std::string> stay{copy,
                                "ZEM-20200101-000000.nbk",
                                "ZEM-20990102-080000.nbk",
                                "ZEM-20990103-080000.nbk",
                                "ZEM-ban-sao-tay.nbk",
                                "ghi-chu.txt"};
  std::sort(stay.begin(), stay.end());
  EXPECT_EQ(Tree(folder), stay);
  for (const char* gone : {"ZEM-20240101-080000.nbk", "ZEM-20990101-080000.nbk"})
    EXPECT_TRUE(Contains(run.Out, "Đã xoá bản sao lưu cũ " + folder + "/" + gone)) << gone;
  EXPECT_TRUE(Restarted());
}

TEST_F(BackupRun, NoRoomForTheCopyEndsTheRunBeforeAnyChange) {
  // The copies' folder is a disk of its own, smaller than the database.
  const auto size = fs::file_size(db_);
  TSmallDisk disk(app_ / "DATA/backup", std::to_string(size / 2));
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Error();
  const std::string before = Snapshot(db_);
  const TRunResult run = Run();
  SCOPED_TRACE("stdout:\n" + run.Out + "stderr:\n" + run.Err);
  EXPECT_GT(run.ExitCode, 0);
  EXPECT_FALSE(Restarted()) << "the application was started";
  for (const std::string& where : {run.Out, run.Err}) {
    EXPECT_TRUE(Contains(where, kNoCopy));
    EXPECT_TRUE(
        Contains(where, std::to_string(size) + " bytes (the size of \"" + db_ + "\") needed"));
    EXPECT_TRUE(Contains(where, "chạy lại bản cập nhật"));
  }
  EXPECT_FALSE(Contains(run.Out, kSyncLine));
  EXPECT_EQ(Tree(app_ / "DATA/backup"), std::vector<std::string>{});
  EXPECT_TRUE(Snapshot(db_) == before) << "the database was changed";
}

// The database's own disk nearly full, its copies' folder a link to another
// disk (a layout the README names): the delta file that nbackup writes beside
// the database while it copies has no room. The run ends before any change
// with the reason, and leaves the database as it found it: out of backup
// mode, no delta file, no half copy.
TEST_F(BackupRun, NoRoomForTheDeltaBesideTheDatabaseEndsTheRunCleanly) {
  const auto size = fs::file_size(db_);
  const std::string elsewhere = tmp_ / "copies";
  fs::create_directories(elsewhere);
  const std::string before = Snapshot(db_);
  for (const int freeKb : {20, 48}) {
    SCOPED_TRACE(std::to_string(freeKb) + " KB free beside the database");
    // DATA a small disk of its own that the database leaves freeKb free on.
    TSmallDisk disk(app_ / "DATA", std::to_string(size + freeKb * 1024));
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Error();
    zemdb::CopyVersion("old", db_);
    fs::create_directory_symlink(elsewhere, app_ / "DATA/backup");
    const TRunResult run = Run();
    SCOPED_TRACE("stdout:\n" + run.Out + "stderr:\n" + run.Err);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_FALSE(Restarted()) << "the application was started";
    for (const std::string& where : {run.Out, run.Err}) {
      EXPECT_TRUE(Contains(where, kNoCopy));
      EXPECT_TRUE(Contains(where, "for the changes made while it is copied (its delta file)"));
    }
    EXPECT_FALSE(Contains(run.Out, kSyncLine));
    std::vector<std::string> data;
    for (const auto& e : fs::directory_iterator(app_ / "DATA"))
      data.push_back(e.path().filename().string());
    std::sort(data.begin(), data.end());
    EXPECT_EQ(data, (std::vector<std::string>{"ZEM.FDB", "backup"}));
    EXPECT_EQ(Tree(elsewhere), std::vector<std::string>{});
    EXPECT_EQ(zemdb::Scalar(db_, "select mon$backup_state from mon$database"), "0");
    EXPECT_TRUE(Snapshot(db_) == before) << "the database was changed";
  }
}

// The process that copies the database dies while the database is in
// backup mode (here: a file-size limit that the copy outgrows, SIGXFSZ, as an
// engine crash would end it): the run goes on to end with the reason, takes
// the database out of backup mode and leaves no half copy.
TEST_F(BackupRun, ACopyThatDiesDoesNotTakeTheRunWithIt) {
  // The database grown well beyond anything else the run writes (the
  // unpacked reference is about the size of the database as shipped), so
  // that only the copy outgrows the limit.
  const auto shipped = fs::file_size(db_);
  zemdb::Exec(db_, {"create table filler (s varchar(8000))",
                    "execute block as declare i integer = 0; begin while (i < " +
                        std::to_string(shipped * 8 / 8000) +
                        ") do begin insert into filler values (rpad('', 8000, "
                        "uuid_to_char(gen_uuid()))); i = i + 1; "
                        "end end"});
  ASSERT_GT(fs::file_size(db_), shipped * 6);
  const auto size = shipped * 3;
  const std::string before = Snapshot(db_);
  TRunResult run;
  {
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = size;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    run = Run();
    setrlimit(RLIMIT_FSIZE, &old);
  }
  SCOPED_TRACE("stdout:\n" + run.Out + "stderr:\n" + run.Err);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_FALSE(Restarted()) << "the application was started";
  for (const std::string& where : {run.Out, run.Err}) {
    EXPECT_TRUE(Contains(where, kNoCopy));
    EXPECT_TRUE(
        Contains(where, "the process that made it ended by signal " + std::to_string(SIGXFSZ)));
  }
  EXPECT_FALSE(Contains(run.Out, kSyncLine));
  EXPECT_EQ(Tree(app_ / "DATA/backup"), std::vector<std::string>{});
  EXPECT_FALSE(Exists(db_ + ".delta"));
  EXPECT_EQ(zemdb::Scalar(db_, "select mon$backup_state from mon$database"), "0");
  EXPECT_TRUE(Snapshot(db_) == before) << "the database was changed";
}

// A database left in backup mode (a copy that died with its run): the next
// run ends that mode first, merging what the delta file holds into the
// database, says so, and then makes its copy and its changes as always.
TEST_F(BackupRun, ADatabaseLeftInBackupModeIsTakenOutOfItFirst) {
  const fbtest::IsqlResult locked = fbtest::RunFirebirdTool(
      {"bash", "-c",
       "printf 'alter database begin backup;\ncreate table kept_in_delta (id integer);\n"
       "commit;\ninsert into kept_in_delta values (7);\ncommit;\n' | isql-fb -q -b -user "
       "SYSDBA '" +
           db_ + "'"});
  ASSERT_EQ(locked.exitCode, 0) << locked.output;
  ASSERT_EQ(zemdb::Scalar(db_, "select mon$backup_state from mon$database"), "1");
  ASSERT_TRUE(Exists(db_ + ".delta"));
  const TRunResult run = Run();
  SCOPED_TRACE("stdout:\n" + run.Out + "stderr:\n" + run.Err);
  ASSERT_EQ(run.ExitCode, 0);
  const std::vector<std::string> lines = run.OutLines();
  const std::string ended =
      "Cơ sở dữ liệu còn ở chế độ sao lưu do lần chạy trước để lại; đã kết thúc chế độ đó và "
      "gộp tệp thay đổi (delta) vào cơ sở dữ liệu.";
  ASSERT_LT(IndexOf(lines, ended), lines.size());
  const std::string copy = CopyNamed(lines, "Đã sao lưu cơ sở dữ liệu vào ");
  ASSERT_FALSE(copy.empty());
  EXPECT_LT(IndexOf(lines, ended), IndexOf(lines, "Đã sao lưu cơ sở dữ liệu vào " + copy));
  EXPECT_LT(IndexOf(lines, ended), IndexOf(lines, kSyncLine));
  EXPECT_TRUE(Restarted());
  EXPECT_FALSE(Exists(db_ + ".delta"));
  EXPECT_EQ(zemdb::Scalar(db_, "select mon$backup_state from mon$database"), "0");
  // The copy is the database with what the delta held merged into it.
  const std::string restored = tmp_ / "restored.fdb";
  ASSERT_TRUE(fbtest::RestoreCopy(copy, restored));
  EXPECT_EQ(zemdb::Scalar(restored, "select id from kept_in_delta"), "7");
}

// ---------------------------------------------------------------------------
// The customer database on the private server: the server writes the copy
// into the database's folder.

class BackupRunOnServer : public BackupRun {
 protected:
  void SetUp() override {
    BackupRun::SetUp();
    const auto server = fbtest::PrivateServer();
    ASSERT_TRUE(server) << fbtest::NoServerHint();
    server_ = *server;
    login_ = {server_.user, server_.password};
    folder_ = server_.dataDir + "/backup_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder_);
  }
  void TearDown() override {
    disk_.reset();
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }
  // Puts the database in the server's folder and points server.txt at it.
  std::string Place() {
    fs::copy_file(db_, folder_ + "/ZEM.FDB");
    WriteFile(app_ / "server.txt", "SERVERIP:" + Address() + "\r\nSERVERPATH:" + folder_ + "\r\n");
    return Address() + ":" + folder_ + "/ZEM.FDB";
  }
  std::string Address() const { return server_.host + "/" + std::to_string(server_.port); }
  TRunResult RunOnServer() {
    return Run({"ISC_USER=" + server_.user, "ISC_PASSWORD=" + server_.password});
  }

  fbtest::ServerInfo server_;
  zemdb::TLogin login_;
  std::string folder_;
  std::unique_ptr<TSmallDisk> disk_;
};

TEST_F(BackupRunOnServer, TheServerKeepsTheCopyInTheDatabasesFolder) {
  const std::string remote = Place();
  const std::string before = Snapshot(remote, login_);
  const TRunResult run = RunOnServer();
  SCOPED_TRACE("stdout:\n" + run.Out + "stderr:\n" + run.Err);
  ASSERT_EQ(run.ExitCode, 0);
  const std::vector<std::string> lines = run.OutLines();
  const std::string line = CopyNamed(lines, "Đã sao lưu cơ sở dữ liệu vào ");
  const std::string suffix = " trên máy chủ " + Address();
  ASSERT_TRUE(line.ends_with(suffix)) << line;
  const std::string copy = line.substr(0, line.size() - suffix.size());
  EXPECT_TRUE(std::regex_match(fs::path(copy).filename().string(),
                               std::regex("ZEM-[0-9]{8}-[0-9]{6}\\.fbk")))
      << copy;
  EXPECT_EQ(fs::path(copy).parent_path(), fs::path(folder_));
  EXPECT_LT(IndexOf(lines, kBackupLine), IndexOf(lines, kSyncLine));
  ASSERT_NE(Snapshot(remote, login_), before);
  // The server's folder is on this machine in the tests: restored here.
  const std::string restored = tmp_ / "restored.fdb";
  ASSERT_TRUE(fbtest::RestoreCopy(copy, restored));
  EXPECT_TRUE(Snapshot(restored) == before) << "the copy is not the database before the run";

  // The README's one step, from the updater's machine: the server restores
  // the copy over the database.
  const fbtest::IsqlResult r = fbtest::RunFirebirdTool(
      {"gbak", "-rep", "-se", Address() + ":service_mgr", copy, folder_ + "/ZEM.FDB"}, server_.user,
      server_.password);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(Snapshot(remote, login_) == before)
      << "the restored database is not the one before the run";
}

TEST_F(BackupRunOnServer, ACopyTheServerCannotWriteEndsTheRunBeforeAnyChange) {
  // The database's folder on the server is a small disk that the database
  // fills: there is no room for its copy.
  disk_ = std::make_unique<TSmallDisk>(folder_, std::to_string(fs::file_size(db_)));
  if (!disk_->Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk_->Error();
  const std::string remote = Place();
  const std::string before = Snapshot(remote, login_);
  const TRunResult run = RunOnServer();
  SCOPED_TRACE("stdout:\n" + run.Out + "stderr:\n" + run.Err);
  EXPECT_GT(run.ExitCode, 0);
  EXPECT_FALSE(Restarted()) << "the application was started";
  for (const std::string& where : {run.Out, run.Err}) {
    EXPECT_TRUE(Contains(where, kNoCopy));
    EXPECT_TRUE(Contains(where, "Cannot copy database \"" + remote + "\""));
    EXPECT_TRUE(Contains(where, "free disk space exhausted"));
  }
  EXPECT_FALSE(Contains(run.Out, kSyncLine));
  EXPECT_TRUE(Snapshot(remote, login_) == before) << "the database was changed";
  // The server's gbak took its half copy away.
  EXPECT_EQ(Tree(folder_), std::vector<std::string>{"ZEM.FDB"});
}

}  // namespace
