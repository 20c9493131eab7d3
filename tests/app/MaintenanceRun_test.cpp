// The database work of the real program: started in an installation folder
// whose DATA/ZEM.FDB is the customer's older accounting database, and checked
// by its log, its exit code and the database afterwards.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "support/upzInstall.h"
#include "support/zemdb.h"

using namespace upztest;
using zemdb::Exec;
using zemdb::Rows;
using zemdb::Scalar;
using zemdb::TRows;
namespace fs = std::filesystem;

namespace {

const std::string kSyncLine = "Đang thực hiện đồng bộ cấu trúc...";

int CurrentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// A TCP port on 127.0.0.1 that nothing listens on (just now).
int UnusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

bool WaitForFile(const std::string& path, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (Exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Exists(path);
}

// The lines after the last "Đang thực hiện đồng bộ cấu trúc..." line.
std::vector<std::string> MaintenanceLines(const std::vector<std::string>& lines) {
  const auto it = std::find(lines.rbegin(), lines.rend(), kSyncLine);
  if (it == lines.rend()) return {"<no maintenance line>"};
  return std::vector<std::string>(it.base(), lines.end());
}

std::vector<std::string> ErrorLines(const std::vector<std::string>& lines) {
  std::vector<std::string> errors;
  for (const std::string& l : lines)
    if (l.starts_with("Error: ")) errors.push_back(l);
  return errors;
}

// An installation whose customer database is the older version, its years
// moved so that the last two are the current and the previous one.
class MaintenanceRun : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = app_ / "DATA/ZEM.FDB";
    zemdb::CopyVersion("old", db_);
    const std::string shift = std::to_string(year_ - 2026);
    Exec(db_, {"update DM set NAM = NAM + " + shift, "update CDTK set NAM = NAM + " + shift,
               "update NAMTC set NAM = NAM + " + shift});
    WriteFile(app_ / "ZEM10.EXE", "#!/bin/sh\npwd > ZEM10.started\n", 0755);
  }

  TRunResult Run() {
    TRunResult r = app_.Run({}, {"TMPDIR=" + tmp_.Path()});
    trace_ = "stdout:\n" + r.Out + "stderr:\n" + r.Err;
    return r;
  }

  TUpdaterLock lock_;
  TInstallation app_;
  TTempDir tmp_;
  std::string db_;
  const int year_ = CurrentYear();
  std::string trace_;
};

TEST_F(MaintenanceRun, LocalDatabaseIsMaintainedAndTheApplicationRestarted) {
  const TRunResult run = Run();
  SCOPED_TRACE(trace_);
  EXPECT_EQ(run.ExitCode, 0);
  const std::vector<std::string> lines = run.OutLines();
  EXPECT_EQ(ErrorLines(lines), std::vector<std::string>{});
  const std::string y = std::to_string(year_), y1 = std::to_string(year_ - 1);
  EXPECT_EQ(
      MaintenanceLines(lines),
      (std::vector<std::string>{"Kiểm tra cấu trúc xong!", "Tạo năm " + y,
                                "Kiểm tra chuẩn năm " + y, "Tạo năm " + y1, "Đã thực hiện xong!"}));
  EXPECT_TRUE(WaitForFile(app_ / "ZEM10.started", 10000)) << "ZEM10.EXE was not started";

  // The database after the run.
  EXPECT_EQ(Scalar(db_, "select count(*) from DMPB"), "0");
  EXPECT_EQ(Scalar(db_, "select count(*) from SKIN where SKIN_FILE is not null"), "0");
  EXPECT_EQ(
      Scalar(db_, "select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_SOURCE is not null"),
      "0");
  EXPECT_EQ(Scalar(db_,
                   "select count(*) from CDTK where TRIM(NHOM_SO1) = '' or "
                   "TRIM(NHOM_SO2) = '' or TRIM(NHOM_SO3) = ''"),
            "0");
  EXPECT_EQ(Scalar(db_, "select count(*) from CDTK where NHOM_SO3 = ' 131 '"), "2");
  // The chart of the previous year was copied into the current one with keys
  // above every key in use (CTU_CT up to 2003): G_ID (1500) had been moved past
  // them first.
  EXPECT_EQ(Scalar(db_, "select count(*) from CDTK where NAM = " + y + " and ID > 2003"), "16");
  const std::string standard = fs::canonical(app_.Path()).string() + "/DATA/CHUAN.FDB";
  EXPECT_EQ(Scalar(db_, "select NOI_DUNG from NHATKY order by ID desc rows 1"),
            "Kiểm tra chuẩn năm " + y1 + ": 16 tài khoản, chuẩn " + standard);
}

TEST_F(MaintenanceRun, StructurePhaseErrorIsLoggedAndTheMaintenanceStillRuns) {
  // Without DMPB the clean-up that opens the structure phase cannot run.
  Exec(db_, {"drop table DMPB"});
  const TRunResult run = Run();
  SCOPED_TRACE(trace_);
  EXPECT_EQ(run.ExitCode, 0);
  const std::vector<std::string> lines = run.OutLines();
  ASSERT_EQ(ErrorLines(lines).size(), 1u);
  const size_t error = run.Out.find("Error: ");
  EXPECT_LT(run.Out.find("Table unknown\n-DMPB", error), run.Out.find(kSyncLine));
  EXPECT_EQ(MaintenanceLines(lines).back(), "Đã thực hiện xong!");
  EXPECT_TRUE(WaitForFile(app_ / "ZEM10.started", 10000)) << "ZEM10.EXE was not started";
  EXPECT_EQ(Scalar(db_, "select count(*) from SKIN where SKIN_FILE is not null"), "0");
}

TEST_F(MaintenanceRun, UnreachableServerEndsTheRunWithFirebirdsError) {
  const int port = UnusedPort();
  WriteFile(app_ / "server.txt",
            "SERVERIP:127.0.0.1/" + std::to_string(port) + "\r\nSERVERPATH:/srv/zem\r\n");
  const auto started = std::chrono::steady_clock::now();
  const TRunResult run = Run();
  SCOPED_TRACE(trace_);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
          .count();
  EXPECT_LT(seconds, 60) << "the run hung on the connection";
  EXPECT_GT(run.ExitCode, 0);
  const std::vector<std::string> lines = run.OutLines();
  // The structure phase logs the failure and goes on; the maintenance phase
  // cannot go on without its database. Both report Firebird's whole text.
  const std::string where = "127.0.0.1/" + std::to_string(port) + ":/srv/zem/ZEM.FDB";
  const std::string firebird =
      "Unable to complete network request to host \"127.0.0.1\".\n"
      "-Failed to establish a connection.";
  ASSERT_EQ(ErrorLines(lines).size(), 1u);
  EXPECT_NE(ErrorLines(lines)[0].find(where), std::string::npos);
  EXPECT_NE(run.Out.find(firebird + "\n" + kSyncLine), std::string::npos);
  EXPECT_NE(run.Err.find(where), std::string::npos);
  EXPECT_NE(run.Err.find(firebird), std::string::npos);
  EXPECT_EQ(MaintenanceLines(lines), std::vector<std::string>{});
  EXPECT_FALSE(WaitForFile(app_ / "ZEM10.started", 1500)) << "ZEM10.EXE was started";
}

}  // namespace
