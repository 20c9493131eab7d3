// The update run of the real program, started in an installation folder laid
// out for each case.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/upzInstall.h"

using namespace upztest;
namespace fs = std::filesystem;

namespace {

const std::string kCheckLine = "Đang thực hiện kiểm tra file...";
const std::string kSyncLine = "Đang thực hiện đồng bộ cấu trúc...";
const std::string kServerError =
    "Thông tin về máy chủ sai, bạn phải lấy lại thông tin máy chủ từ SERVER.";
const char* const kLeftovers[] = {"CompRes.sql", "CHUAN.sql", "CHUAN.Z2", "CHUAN.E"};

enum class TArchive { None, Good, Corrupt };

struct TScenario {
  const char* name;
  std::vector<std::string> args;
  TArchive archive;
  const char* serverTxt;  // nullptr: no server.txt
  bool database;          // DATA/ZEM.FDB present (an empty stand-in file)
  // Expected:
  bool checkExit;  // whether the exit code is checked at all
  bool success;
  bool restarted;
  bool maintenance;  // the maintenance phase ran: its line logged, leftovers removed
};

void PrintTo(const TScenario& s, std::ostream* os) {
  *os << s.name;
}

// Waits for a file that a detached process writes; false after timeoutMs.
bool WaitForFile(const std::string& path, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (Exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Exists(path);
}

class RunUpdate : public ::testing::TestWithParam<TScenario> {};

TEST_P(RunUpdate, StopsExtractsChecksAndRestartsAsTheCaseRequires) {
  const TScenario& sc = GetParam();
  TUpdaterLock lock;
  TInstallation app;
  TTempDir others;
  TTempDir tmp;  // the temporary folder of the run

  // The running old main application: a script in the installation, and copies
  // of /bin/sleep under the name in other letter cases elsewhere. Two processes
  // of other names must survive.
  const std::string fifo = others / "hold.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Started again without the archive, the old one notes it like the new one.
  WriteFile(app / "ZEM10.EXE",
            "#!/bin/sh\nif [ -n \"$1\" ]; then read line < \"$1\"; else pwd > ZEM10.started; fi\n",
            0755);
  std::vector<pid_t> stopped{StartProcess(app / "ZEM10.EXE", {"./ZEM10.EXE", fifo}, app.Path())};
  std::vector<pid_t> survivors;
  for (const char* name : {"ZEM10.EXE", "zem10.exe", "Zem10.Exe", "ZEM10.EXE.OLD", "XZEM10.EXE"}) {
    const std::string folder = others / (std::string("copy-") + name);
    fs::create_directories(folder);
    const std::string path = folder + "/" + name;
    fs::copy_file("/bin/sleep", path);
    chmod(path.c_str(), 0755);
    const pid_t pid = StartProcess(path, {path, "600"});
    (std::string(name).size() == 9 ? stopped : survivors).push_back(pid);
  }

  // The archive: the new main application notes where it was started; three
  // entries would land outside the folder and are refused without a word.
  // (An entry that cannot be written ends the run: UnpackFailure_test.cpp.)
  if (sc.archive == TArchive::Good) {
    WriteZip(app / "ZEM105.ZIP",
             {
                 {"ZEM10.EXE", "#!/bin/sh\npwd > ZEM10.started\n", TZipItem::File, 0755},
                 {"README.TXT", "notes"},
                 {"../ESCAPE.TXT", "x"},
                 {others / "ABSOLUTE.TXT", "x"},
                 {"EVIL", others.Path(), TZipItem::Symlink},
                 {"REPORTS/SO_CAI.RPT", "report"},
             });
  } else if (sc.archive == TArchive::Corrupt) {
    WriteFile(app / "ZEM105.ZIP", "this is no archive");
  }
  if (sc.serverTxt) WriteFile(app / "server.txt", sc.serverTxt);
  if (sc.database) WriteFile(app / "DATA/ZEM.FDB", "");
  for (const char* name : kLeftovers) WriteFile(app / name, "left");
  WriteFile(tmp / "SP2.SQL", "left");
  // Let every stand-in reach its final name before the run looks for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  const TRunResult run = app.Run(sc.args, {"TMPDIR=" + tmp.Path()});
  SCOPED_TRACE("stdout:\n" + run.Out + "stderr:\n" + run.Err);

  for (pid_t pid : stopped) EXPECT_TRUE(KilledBySigkill(WaitChild(pid, 5000))) << pid;
  for (pid_t pid : survivors) EXPECT_EQ(WaitChild(pid, 0), -1) << "ended a process of another name";
  for (pid_t pid : survivors) StopChild(pid);
  for (pid_t pid : stopped) StopChild(pid);

  std::vector<std::string> expected;
  if (sc.archive == TArchive::Good) {
    expected = {"ZEM10.EXE", "README.TXT", "REPORTS/SO_CAI.RPT"};
    EXPECT_EQ(ReadFile(app / "README.TXT"), "notes");
    EXPECT_EQ(ReadFile(app / "REPORTS/SO_CAI.RPT"), "report");
    EXPECT_FALSE(Exists(fs::path(app.Path()).parent_path() / "ESCAPE.TXT"));
    EXPECT_FALSE(Exists(others / "ABSOLUTE.TXT"));
    EXPECT_FALSE(Exists(app / "EVIL"));
    EXPECT_TRUE(Exists(app / "ZEM105.ZIP")) << "the archive stays where it is";
  }
  if (sc.archive != TArchive::Corrupt) expected.push_back(kCheckLine);
  const std::vector<std::string> lines = run.OutLines();
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
  // The database work logs lines of its own ("Error: ..." among them) before and
  // after the maintenance line.
  const auto rest = std::vector<std::string>(lines.begin() + expected.size(), lines.end());
  if (sc.maintenance) {
    EXPECT_NE(std::find(rest.begin(), rest.end(), kSyncLine), rest.end());
  } else if (sc.database && !sc.serverTxt) {
    // The local database's work ends at its first step (the look at the
    // database before its copy, or the copy), with the run's error line.
    ASSERT_FALSE(rest.empty());
    EXPECT_TRUE(rest.front() == "Đang sao lưu cơ sở dữ liệu..." ||
                rest.front().rfind("Cập nhật chưa xong: ", 0) == 0)
        << rest.front();
    EXPECT_EQ(std::find(rest.begin(), rest.end(), kSyncLine), rest.end());
  } else {
    EXPECT_TRUE(rest.empty());
  }
  if (sc.serverTxt && !sc.success) {
    EXPECT_NE(run.Err.find(kServerError), std::string::npos);
  }
  if (sc.archive == TArchive::Corrupt) {
    EXPECT_NE(run.Err.find(app / "ZEM105.ZIP"), std::string::npos);
  }

  for (const char* name : kLeftovers) EXPECT_EQ(Exists(app / name), !sc.maintenance) << name;
  EXPECT_EQ(Exists(tmp / "SP2.SQL"), !sc.maintenance);

  if (sc.checkExit) {
    if (sc.success) {
      EXPECT_EQ(run.ExitCode, 0);
    } else {
      EXPECT_GT(run.ExitCode, 0);
    }
  }
  if (sc.restarted) {
    ASSERT_TRUE(WaitForFile(app / "ZEM10.started", 10000)) << "ZEM10.EXE was not started";
    EXPECT_EQ(ReadFile(app / "ZEM10.started"), app.Path() + "\n");
  } else {
    EXPECT_FALSE(WaitForFile(app / "ZEM10.started", 1500)) << "ZEM10.EXE was started";
  }
}

const char* const kGoodServer = "SERVERIP:127.0.0.1\r\nSERVERPATH:/srv/zem\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RunUpdate,
    ::testing::Values(
        TScenario{
            "NoArgumentRestarts", {}, TArchive::Good, nullptr, false, true, true, true, false},
        TScenario{"AnArgumentPreventsTheRestart",
                  {"/noreturn"},
                  TArchive::Good,
                  nullptr,
                  false,
                  true,
                  true,
                  false,
                  false},
        TScenario{"ServerWithoutLocalDatabaseDoesNoDatabaseWork",
                  {},
                  TArchive::Good,
                  kGoodServer,
                  false,
                  true,
                  true,
                  true,
                  false},
        TScenario{"NoArchive", {}, TArchive::None, nullptr, false, true, true, true, false},
        TScenario{"WrongServerInfoEndsTheRun",
                  {},
                  TArchive::Good,
                  "SERVERIP:127.0.0.1\r\n",
                  true,
                  true,
                  false,
                  false,
                  false},
        TScenario{"ArchiveThatCannotBeOpenedEndsTheRun",
                  {},
                  TArchive::Corrupt,
                  nullptr,
                  false,
                  true,
                  false,
                  false,
                  false},
        // The stand-in is no database: it cannot be copied, so the run ends
        // before any database work, without the maintenance phase.
        TScenario{"LocalDatabaseThatCannotBeCopiedEndsTheRun",
                  {},
                  TArchive::Good,
                  nullptr,
                  true,
                  true,
                  false,
                  false,
                  false}),
    [](const ::testing::TestParamInfo<TScenario>& info) { return info.param.name; });

}  // namespace
