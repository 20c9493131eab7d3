// The database work of the real program: started in an installation folder
// whose DATA/ZEM.FDB is the customer's older accounting database, and checked
// by its log, its exit code and the database afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "support/fbtest.h"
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
    fs::create_directories(virtualBase_);
    TRunResult r = app_.Run({}, {"TMPDIR=" + tmp_.Path(), "UPZEM10X_VIRTUAL_BASE=" + virtualBase_});
    trace_ = "stdout:\n" + r.Out + "stderr:\n" + r.Err;
    return r;
  }

  TUpdaterLock lock_;
  TInstallation app_;
  TTempDir tmp_;
  std::string db_;
  const std::string virtualBase_ = tmp_.Path() + "/virtual";
  const int year_ = CurrentYear();
  std::string trace_;
};

TEST_F(MaintenanceRun, LocalDatabaseIsMaintainedAndTheApplicationRestarted) {
  const std::string names = "select count(TEN_VT) || ':' || sum(char_length(TEN_VT)) from DMVT";
  const std::string rows = "select count(STT) || ':' || sum(STT) from CTU_CT";
  const std::string namesBefore = Scalar(db_, names), rowsBefore = Scalar(db_, rows);
  const TRunResult run = Run();
  SCOPED_TRACE(trace_);
  EXPECT_EQ(run.ExitCode, 0);
  const std::vector<std::string> lines = run.OutLines();
  EXPECT_EQ(ErrorLines(lines), std::vector<std::string>{});
  // The reference drops HDON_CU: the log names it with its rows.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Dropped with its data: TABLE HDON_CU: it holds 2 rows"),
            lines.end());
  const std::string y = std::to_string(year_), y1 = std::to_string(year_ - 1);
  EXPECT_EQ(
      MaintenanceLines(lines),
      (std::vector<std::string>{"Kiểm tra cấu trúc xong!", "Tạo năm " + y,
                                "Kiểm tra chuẩn năm " + y, "Tạo năm " + y1, "Đã thực hiện xong!"}));
  EXPECT_TRUE(WaitForFile(app_ / "ZEM10.started", 10000)) << "ZEM10.EXE was not started";
  // The reference database was opened from the private folder of the virtual
  // files, and nothing of it is left once the program has ended.
  EXPECT_FALSE(Exists(app_ / "CHUANMETA.FDB"));
  for (const auto& e : fs::directory_iterator(virtualBase_))
    ADD_FAILURE() << "left behind: " << e.path();
  // The reference applied is kept as a dump: DMNV is the new version's own.
  const std::string order = ReadFile(app_ / "DATA/schema/order.txt");
  EXPECT_NE(order.find("tables/DMNV.sql\n"), std::string::npos) << order;
  EXPECT_TRUE(ReadFile(app_ / "DATA/schema/tables/DMNV.sql").starts_with("CREATE TABLE DMNV("));

  // The database after the run.
  EXPECT_EQ(Scalar(db_, "select count(*) from DMPB"), "0");
  // The columns the reference narrowed are rebuilt (every stored value fits)
  // and keep their values.
  const std::string column =
      "from RDB$RELATION_FIELDS r join RDB$FIELDS f on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE "
      "where r.RDB$RELATION_NAME = ";
  EXPECT_EQ(Scalar(db_, "select f.RDB$CHARACTER_LENGTH " + column +
                            "'DMVT' and r.RDB$FIELD_NAME = 'TEN_VT'"),
            "120");
  EXPECT_EQ(
      Scalar(db_, "select f.RDB$FIELD_TYPE " + column + "'CTU_CT' and r.RDB$FIELD_NAME = 'STT'"),
      "7");  // SMALLINT
  EXPECT_EQ(Scalar(db_, names), namesBefore);
  EXPECT_EQ(Scalar(db_, rows), rowsBefore);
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

// A customer database older still: its chart of accounts (CDTK, with rows)
// lacks the reference's NOT NULL columns NAM (no default) and CAP (DEFAULT
// 1), and its year procedures do not use them yet. The columns arrive, CAP
// filled by its default and NAM without NOT NULL over the rows that have no
// year, so that the reference's year procedures compile and run.
TEST_F(MaintenanceRun, OlderDatabaseWithoutTheReferencesNotNullColumnsOpensItsYears) {
  Exec(db_, {"drop index UIX_CDTK_NAM_TK", "alter table CDTK drop constraint CHK_CDTK_CAP",
             "alter procedure PBAOCAO (PNAM integer) returns (SO_TK DM_TK, TEN_TK DM_TEN, "
             "PS_NO DM_TIEN, PS_CO DM_TIEN) as begin suspend; end",
             "alter procedure PNAMMOI (PNAM integer) as begin "
             "insert into NAMTC (NAM) values (:PNAM); end",
             "alter procedure PCHECKCHUAN (PNAM integer, PCNNSTR varchar(500)) as begin end"});
  Exec(db_, {"alter table CDTK drop NAM", "alter table CDTK drop CAP"});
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
  EXPECT_EQ(Scalar(db_, "select count(*) from CDTK"), "16");
  EXPECT_EQ(Scalar(db_, "select count(*) from CDTK where CAP = 1"), "16");
  EXPECT_EQ(Scalar(db_, "select count(*) from CDTK where NAM is null"), "16");
  EXPECT_EQ(Scalar(db_, "select count(*) from NAMTC where NAM = " + y + " and NGAY_KT is not null"),
            "1");
  EXPECT_EQ(Scalar(db_, "select count(*) from NHATKY where NOI_DUNG = 'Mở năm " + y + "'"), "1");
  EXPECT_EQ(Scalar(db_,
                   "select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME = "
                   "'PCHECKCHUAN' and RDB$VALID_BLR = 1"),
            "1");
}

TEST_F(MaintenanceRun, UnreachableServerEndsTheRunWithFirebirdsError) {
  const int port = fbtest::UnusedLocalPort();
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
  // The copy of the database that opens the database work cannot be made:
  // the run ends there, with Firebird's whole text, and changes nothing.
  const std::string where = "127.0.0.1/" + std::to_string(port) + ":/srv/zem/ZEM.FDB";
  const std::string firebird =
      "Unable to complete network request to host \"127.0.0.1\".\n"
      "-Failed to establish a connection.";
  EXPECT_EQ(ErrorLines(lines), std::vector<std::string>{});
  EXPECT_NE(run.Out.find("Cannot attach to database \"" + where + "\""), std::string::npos);
  EXPECT_NE(run.Out.find(firebird), std::string::npos);
  EXPECT_EQ(run.Out.find(kSyncLine), std::string::npos);
  EXPECT_NE(run.Err.find(where), std::string::npos);
  EXPECT_NE(run.Err.find(firebird), std::string::npos);
  EXPECT_FALSE(WaitForFile(app_ / "ZEM10.started", 1500)) << "ZEM10.EXE was started";
}

// ---------------------------------------------------------------------------
// The customer database on the private test server, named in server.txt.

struct TServerCase {
  const char* name;
  bool databaseThere;   // ZEM.FDB in the folder that server.txt names
  bool rightPassword;   // the server's password given to the program
  const char* failure;  // nullptr: the run succeeds; else a part of Firebird's text
};

void PrintTo(const TServerCase& c, std::ostream* os) {
  *os << c.name;
}

class MaintenanceRunOnServer : public MaintenanceRun,
                               public ::testing::WithParamInterface<TServerCase> {
 protected:
  void TearDown() override {
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }
  std::string folder_;
};

TEST_P(MaintenanceRunOnServer, ReportsFirebirdsErrorOrMaintainsTheDatabase) {
  const TServerCase& c = GetParam();
  const auto server = fbtest::PrivateServer();
  ASSERT_TRUE(server) << fbtest::NoServerHint();
  // A folder of the server's own holding the customer database; the local
  // DATA/ZEM.FDB stays as the marker that there is database work.
  folder_ = server->dataDir + "/zem_" + std::to_string(::getpid()) + "_" + c.name;
  fs::create_directories(folder_);
  const std::string remote =
      server->host + "/" + std::to_string(server->port) + ":" + folder_ + "/ZEM.FDB";
  if (c.databaseThere) fs::copy_file(db_, folder_ + "/ZEM.FDB");
  const std::string serverPath = folder_ + (c.databaseThere ? "" : "/MISSING");
  WriteFile(app_ / "server.txt", "SERVERIP:" + server->host + "/" + std::to_string(server->port) +
                                     "\r\nSERVERPATH:" + serverPath + "\r\n");
  const TRunResult run =
      app_.Run({}, {"TMPDIR=" + tmp_.Path(), "ISC_USER=" + server->user,
                    "ISC_PASSWORD=" + std::string(c.rightPassword ? server->password : "")});
  SCOPED_TRACE("stdout:\n" + run.Out + "stderr:\n" + run.Err);
  const std::vector<std::string> lines = run.OutLines();

  if (!c.failure) {
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(ErrorLines(lines), std::vector<std::string>{});
    const std::string y = std::to_string(year_), y1 = std::to_string(year_ - 1);
    EXPECT_EQ(MaintenanceLines(lines),
              (std::vector<std::string>{"Kiểm tra cấu trúc xong!", "Tạo năm " + y,
                                        "Kiểm tra chuẩn năm " + y, "Tạo năm " + y1,
                                        "Đã thực hiện xong!"}));
    EXPECT_TRUE(WaitForFile(app_ / "ZEM10.started", 10000)) << "ZEM10.EXE was not started";
    const zemdb::TLogin login{server->user, server->password};
    EXPECT_EQ(Scalar(remote, "select count(*) from DMPB", login), "0");
    EXPECT_EQ(
        Scalar(remote, "select count(*) from CDTK where NAM = " + y + " and ID > 2003", login),
        "16");
    // The standard's name is built on the server's folder, not the local one.
    EXPECT_EQ(Scalar(remote, "select NOI_DUNG from NHATKY order by ID desc rows 1", login),
              "Kiểm tra chuẩn năm " + y1 + ": 16 tài khoản, chuẩn " + folder_ + "/CHUAN.FDB");
    // The local file was only the marker.
    EXPECT_NE(Scalar(db_, "select count(*) from DMPB"), "0");
    return;
  }
  EXPECT_GT(run.ExitCode, 0);
  // The copy that opens the database work cannot be made: the run ends there.
  EXPECT_EQ(ErrorLines(lines), std::vector<std::string>{});
  EXPECT_NE(run.Out.find(c.failure), std::string::npos);
  EXPECT_EQ(run.Out.find(kSyncLine), std::string::npos);
  EXPECT_NE(run.Err.find(c.failure), std::string::npos);
  EXPECT_NE(run.Err.find(serverPath + "/ZEM.FDB"), std::string::npos);
  EXPECT_FALSE(WaitForFile(app_ / "ZEM10.started", 1500)) << "ZEM10.EXE was started";
  if (c.databaseThere) {
    const zemdb::TLogin login{server->user, server->password};
    EXPECT_NE(Scalar(remote, "select count(*) from DMPB", login), "0");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaintenanceRunOnServer,
    ::testing::Values(TServerCase{"RemoteDatabaseIsMaintained", true, true, nullptr},
                      TServerCase{"BadPassword", true, false,
                                  "Your user name and password are not defined"},
                      TServerCase{"WrongPath", false, true, "I/O error during \"open\""}),
    [](const ::testing::TestParamInfo<TServerCase>& i) { return std::string(i.param.name); });

}  // namespace
