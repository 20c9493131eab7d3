// The update run with server.txt naming a customer database on a Firebird 5.0
// server (the private one of the tests, reached with the Debian 3.0 client):
// the database is brought up to the reference, maintained and copied by the
// server, as on 3.0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "support/fbtest.h"
#include "support/upzInstall.h"
#include "support/zemdb.h"

using namespace upztest;
using zemdb::Scalar;
namespace fs = std::filesystem;

namespace {

int CurrentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

TEST(UpdateRunOnFirebird5, BringsTheDatabaseUpToTheReferenceMaintainsAndCopiesIt) {
  UPZ_REQUIRE_VERSION_SERVER(srv, 5);
  TUpdaterLock lock;
  TInstallation app;
  TTempDir tmp;
  const std::string address = srv.host + "/" + std::to_string(srv.port);
  const std::string folder = srv.dataDir + "/run5_" + std::to_string(::getpid());
  fs::create_directories(folder);
  const std::string remote = address + ":" + folder + "/ZEM.FDB";
  const zemdb::TLogin login{srv.user, srv.password};

  // The customer's older database, its years moved to the current ones, made
  // a 5.0 database (ODS 13.1) by a backup here and a restore by the server.
  const int year = CurrentYear();
  const std::string local = tmp / "old.fdb", backup = tmp / "old.fbk";
  zemdb::CopyVersion("old", local);
  const std::string shift = std::to_string(year - 2026);
  zemdb::Exec(local, {"update DM set NAM = NAM + " + shift, "update CDTK set NAM = NAM + " + shift,
                      "update NAMTC set NAM = NAM + " + shift});
  fbtest::IsqlResult r = fbtest::RunFirebirdTool({"gbak", "-b", local, backup});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  r = fbtest::RunFirebirdTool(
      {"gbak", "-c", "-se", address + ":service_mgr", backup, folder + "/ZEM.FDB"}, srv.user,
      srv.password);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(
      Scalar(remote, "select rdb$get_context('SYSTEM', 'ENGINE_VERSION') from rdb$database", login)
          .substr(0, 2),
      "5.");
  const std::string rows = "select count(STT) || ':' || sum(STT) from CTU_CT";
  const std::string rowsBefore = Scalar(remote, rows, login);

  // The installation holds its own older copy too, as the server tests' do.
  zemdb::CopyVersion("old", app / "DATA/ZEM.FDB");
  WriteFile(app / "ZEM10.EXE", "#!/bin/sh\npwd > ZEM10.started\n", 0755);
  WriteFile(app / "server.txt", "SERVERIP:" + address + "\r\nSERVERPATH:" + folder + "\r\n");
  const std::string virtualBase = tmp.Path() + "/virtual";
  fs::create_directories(virtualBase);
  const TRunResult run =
      app.Run({}, {"TMPDIR=" + tmp.Path(), "UPZEM10X_VIRTUAL_BASE=" + virtualBase,
                   "ISC_USER=" + srv.user, "ISC_PASSWORD=" + srv.password});
  SCOPED_TRACE("stdout:\n" + run.Out + "stderr:\n" + run.Err);
  EXPECT_EQ(run.ExitCode, 0);
  const std::vector<std::string> lines = run.OutLines();
  for (const std::string& l : lines) EXPECT_FALSE(l.starts_with("Error: ")) << l;
  auto has = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  // Structure: the reference drops HDON_CU and widens DMVT.TEN_VT.
  EXPECT_TRUE(has("Dropped with its data: TABLE HDON_CU: it holds 2 rows"));
  EXPECT_EQ(Scalar(remote,
                   "select f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS r join RDB$FIELDS f "
                   "on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE where r.RDB$RELATION_NAME = 'DMVT' "
                   "and r.RDB$FIELD_NAME = 'TEN_VT'",
                   login),
            "120");
  EXPECT_EQ(Scalar(remote, rows, login), rowsBefore);
  // Maintenance: the years made and checked.
  const std::string y = std::to_string(year);
  EXPECT_TRUE(has("Tạo năm " + y));
  EXPECT_TRUE(has("Đã thực hiện xong!"));
  EXPECT_EQ(Scalar(remote, "select count(*) from CDTK where NAM = " + y + " and ID > 2003", login),
            "16");
  // The copy: written by the server into the database's folder.
  const std::string prefix = "Đã sao lưu cơ sở dữ liệu vào ";
  const auto copyLine = std::find_if(lines.begin(), lines.end(),
                                     [&](const std::string& l) { return l.starts_with(prefix); });
  ASSERT_NE(copyLine, lines.end());
  const std::string copy =
      copyLine->substr(prefix.size(), copyLine->find(" trên máy chủ ") - prefix.size());
  EXPECT_EQ(fs::path(copy).parent_path(), fs::path(folder));
  EXPECT_GT(fs::file_size(copy), 0u);

  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace
