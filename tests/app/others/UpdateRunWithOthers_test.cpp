// The update run on a customer database that other workstations are using
// (server.txt naming the private 3.0 server, and the 5.0 server): the run
// names them, waits for them, and either stops before any change or, as
// exclusive.txt asks, sends them away and has the database to itself for the
// structure phase (CTU_CT.STT rebuilt, its journal trigger made inactive
// meanwhile), then brings it online again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "support/fbtest.h"
#include "support/upzInstall.h"
#include "support/zemdb.h"

using namespace upztest;
namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// An installation whose customer database is on a private server.
class RunWithOthers {
 public:
  RunWithOthers(const fbtest::ServerInfo& server, bool restore)
      : server_(server), login_{server.user, server.password} {
    folder_ = server_.dataDir + "/others_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder_);
    const std::string local = tmp_ / "old.fdb";
    zemdb::CopyVersion("old", local);
    if (restore) {
      // A 4.0/5.0 server: the database made its own by a backup here and a
      // restore there.
      const std::string backup = tmp_ / "old.fbk";
      fbtest::IsqlResult r = fbtest::RunFirebirdTool({"gbak", "-b", local, backup});
      EXPECT_EQ(r.exitCode, 0) << r.output;
      r = fbtest::RunFirebirdTool(
          {"gbak", "-c", "-se", Address() + ":service_mgr", backup, folder_ + "/ZEM.FDB"},
          server_.user, server_.password);
      EXPECT_EQ(r.exitCode, 0) << r.output;
    } else {
      fs::copy_file(local, folder_ + "/ZEM.FDB");
    }
    zemdb::CopyVersion("old", app_ / "DATA/ZEM.FDB");
    WriteFile(app_ / "ZEM10.EXE", "#!/bin/sh\npwd > ZEM10.started\n", 0755);
    WriteFile(app_ / "server.txt", "SERVERIP:" + Address() + "\r\nSERVERPATH:" + folder_ + "\r\n");
  }
  ~RunWithOthers() {
    // Never left shut down for the next test, whatever happened.
    fbtest::RunFirebirdTool({"gfix", "-online", Remote()}, server_.user, server_.password);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  std::string Address() const { return server_.host + "/" + std::to_string(server_.port); }
  std::string Remote() const { return Address() + ":" + folder_ + "/ZEM.FDB"; }
  void Settings(const std::string& text) { WriteFile(app_ / "exclusive.txt", text); }
  TRunResult Run() {
    const std::string virtualBase = tmp_.Path() + "/virtual";
    fs::create_directories(virtualBase);
    TRunResult r = app_.Run({},
                            {"TMPDIR=" + tmp_.Path(), "UPZEM10X_VIRTUAL_BASE=" + virtualBase,
                             "ISC_USER=" + server_.user, "ISC_PASSWORD=" + server_.password},
                            300000);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return r;
  }
  bool Restarted() const { return Exists(app_ / "ZEM10.started"); }
  std::string Scalar(const std::string& select) const {
    return zemdb::Scalar(Remote(), select, login_);
  }
  // CTU_CT.STT's field type: 8 INTEGER (the customer's), 7 SMALLINT (the reference's).
  std::string SttType() const {
    return Scalar(
        "select f.rdb$field_type from rdb$relation_fields r join rdb$fields f on "
        "f.rdb$field_name = r.rdb$field_source where r.rdb$relation_name = 'CTU_CT' and "
        "r.rdb$field_name = 'STT'");
  }
  const fbtest::ServerInfo& Server() const { return server_; }
  const TTempDir& Tmp() const { return tmp_; }

 private:
  TUpdaterLock lock_;
  TInstallation app_;
  TTempDir tmp_;
  fbtest::ServerInfo server_;
  zemdb::TLogin login_;
  std::string folder_;
};

TEST(UpdateRunWithOthers, WaitsNamesThemAndStopsBeforeAnyChangeKeepingTheirInsert) {
  const auto server = fbtest::PrivateServer();
  ASSERT_TRUE(server) << fbtest::NoServerHint();
  RunWithOthers app(*server, false);
  app.Settings("WAITSECONDS:2\r\n");
  // Another workstation: a line inserted into CTU_CT, not committed yet.
  TFbDatabase other;
  other.SetDBName(app.Remote());
  other.DBParams().Add("user_name=" + server->user);
  other.DBParams().Add("password=" + server->password);
  other.Open();
  TFbTransaction tr;
  tr.SetDefaultDatabase(&other);
  tr.StartTransaction();
  TFbStatement st;
  st.SetDatabase(&other);
  st.SetTransaction(&tr);
  st.SetSQLText(
      "insert into CTU_CT (ID, CTU_ID, NAM, STT, VT_ID, SO_LUONG, DON_GIA) values (9001, 1002, "
      "2025, 5, 301, 2, 100)");
  st.ExecQuery();

  const TRunResult run = app.Run();
  SCOPED_TRACE("stdout:\n" + run.Out + "stderr:\n" + run.Err);
  EXPECT_GT(run.ExitCode, 0);
  EXPECT_TRUE(Contains(run.Out,
                       "Có 1 kết nối khác đang dùng cơ sở dữ liệu:\n  - " + server->user + " từ "));
  EXPECT_TRUE(Contains(run.Out, "Đang chờ 1 kết nối khác thoát (còn 2 giây):"));
  EXPECT_TRUE(Contains(
      run.Out, "Cập nhật chưa xong: 1 kết nối khác vẫn đang dùng cơ sở dữ liệu sau 2 giây:"));
  EXPECT_FALSE(Contains(run.Out, "Đang thực hiện đồng bộ cấu trúc..."));
  EXPECT_FALSE(app.Restarted());
  EXPECT_EQ(app.SttType(), "8");
  // Their insert commits with its value.
  tr.Commit();
  other.Close();
  EXPECT_EQ(app.Scalar("select STT from CTU_CT where ID = 9001"), "5");
  EXPECT_EQ(app.Scalar("select mon$shutdown_mode from mon$database"), "0");

  // Once they left: the structure phase runs, the value is kept.
  const TRunResult again = app.Run();
  SCOPED_TRACE("again stdout:\n" + again.Out + "stderr:\n" + again.Err);
  EXPECT_EQ(again.ExitCode, 0);
  EXPECT_TRUE(
      Contains(again.Out, "Đã giữ riêng cơ sở dữ liệu (chế độ single) để đồng bộ cấu trúc."));
  EXPECT_TRUE(Contains(again.Out, "Đã đưa cơ sở dữ liệu trở lại hoạt động."));
  EXPECT_EQ(app.SttType(), "7");
  EXPECT_EQ(app.Scalar("select STT from CTU_CT where ID = 9001"), "5");
  EXPECT_EQ(app.Scalar("select mon$shutdown_mode from mon$database"), "0");
}

// A run killed outright while it held the database left it shut down: the
// next run says so and brings it online before anything else.
TEST(UpdateRunWithOthers, ADatabaseLeftShutDownIsBroughtOnlineFirst) {
  const auto server = fbtest::PrivateServer();
  ASSERT_TRUE(server) << fbtest::NoServerHint();
  RunWithOthers app(*server, false);
  const fbtest::IsqlResult shut = fbtest::RunFirebirdTool(
      {"gfix", "-shut", "single", "-force", "0", app.Remote()}, server->user, server->password);
  ASSERT_EQ(shut.exitCode, 0) << shut.output;
  ASSERT_EQ(app.Scalar("select mon$shutdown_mode from mon$database"), "2");
  const TRunResult run = app.Run();
  SCOPED_TRACE("stdout:\n" + run.Out + "stderr:\n" + run.Err);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(Contains(run.Out,
                       "Cơ sở dữ liệu đang ở chế độ tắt (single) do lần cập nhật trước dừng giữa "
                       "chừng; đã đưa trở lại hoạt động."));
  EXPECT_EQ(app.SttType(), "7");
  EXPECT_EQ(app.Scalar("select mon$shutdown_mode from mon$database"), "0");
}

// A client of the customer database: a shell loop of isql-fb runs, each one
// transaction (a new line of CTU_CT and an update of the client's own first
// line), writing "ok N" once isql ended without an error, else "failed N"
// and what isql said, until told to stop.
const char* kClient = R"sh(#!/bin/bash
db=$1; client=$2; log=$3; stop=$4
i=0
while [ ! -e "$stop" ]; do
  i=$((i + 1))
  id=$((100000 + client * 10000 + i))
  out=$(printf 'insert into CTU_CT (ID, CTU_ID, NAM, STT, VT_ID, SO_LUONG, DON_GIA) values (%s, 1002, 2025, %s, 301, %s, 100);\nupdate CTU_CT set DON_GIA = %s where ID = %s;\ncommit;\n' \
    "$id" "$((i % 100))" "$i" "$i" "$((100000 + client * 10000 + 1))" | isql-fb -q -b "$db" 2>&1)
  if [ $? -eq 0 ]; then
    echo "ok $i" >> "$log"
  else
    echo "failed $i $(echo "$out" | tr '\n' ' ')" >> "$log"
  fi
done
)sh";

// Four clients write throughout a run that sends them away after a short
// wait: every transaction a client saw committed is there unchanged, a client
// turned away or cut off got Firebird's shutdown error, and the database is
// online afterwards.
void Soak(RunWithOthers& app) {
  app.Settings("WAITSECONDS:2\r\nFORCEAFTER:1\r\n");
  const std::string script = app.Tmp() / "client.sh";
  WriteFile(script, kClient, 0755);
  const std::string stop = app.Tmp() / "stop";
  fbtest::ScopedEnv user("ISC_USER", app.Server().user);
  fbtest::ScopedEnv password("ISC_PASSWORD", app.Server().password);
  std::vector<pid_t> clients;
  std::vector<std::string> logs;
  for (int c = 1; c <= 4; ++c) {
    logs.push_back(app.Tmp() / ("client" + std::to_string(c) + ".log"));
    clients.push_back(StartProcess(
        "/bin/bash", {"bash", script, app.Remote(), std::to_string(c), logs.back(), stop}));
  }
  // Each client has committed before the run starts.
  for (int waited = 0; waited < 600; ++waited) {
    bool all = true;
    for (const std::string& l : logs) all = all && Contains(Exists(l) ? ReadFile(l) : "", "ok ");
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const TRunResult run = app.Run();
  // A few more transactions of each after the run: they get in again.
  std::map<std::string, size_t> seen;
  for (const std::string& l : logs) seen[l] = ReadFile(l).size();
  for (int waited = 0; waited < 600; ++waited) {
    bool all = true;
    for (const std::string& l : logs) all = all && Contains(ReadFile(l).substr(seen[l]), "ok ");
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  WriteFile(stop, "");
  for (pid_t p : clients) EXPECT_NE(WaitChild(p, 60000), -1);

  SCOPED_TRACE("stdout:\n" + run.Out + "stderr:\n" + run.Err);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(Contains(run.Out, "Đã giữ riêng cơ sở dữ liệu (chế độ single) để đồng bộ cấu trúc."));
  EXPECT_TRUE(Contains(run.Out, "Đã đưa cơ sở dữ liệu trở lại hoạt động."));
  EXPECT_EQ(app.SttType(), "7");
  EXPECT_EQ(app.Scalar("select mon$shutdown_mode from mon$database"), "0");

  // What each client saw committed, against what the database holds.
  std::map<std::string, std::string> rows;
  for (const auto& r : zemdb::Rows(app.Remote(),
                                   "select ID, STT, cast(SO_LUONG as integer) from CTU_CT "
                                   "where ID > 100000",
                                   {app.Server().user, app.Server().password}))
    rows[r[0]] = r[1] + "|" + r[2];
  int committed = 0, failed = 0;
  for (int c = 1; c <= 4; ++c) {
    std::istringstream in(ReadFile(logs[c - 1]));
    int last = 0;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string what;
      int i = 0;
      words >> what >> i;
      if (what == "ok") {
        ++committed;
        last = i;
        const std::string id = std::to_string(100000 + c * 10000 + i);
        EXPECT_EQ(rows[id], std::to_string(i % 100) + "|" + std::to_string(i))
            << "client " << c << ", transaction " << i;
      } else {
        ++failed;
        EXPECT_TRUE(Contains(line, "shutdown")) << "client " << c << ": " << line;
      }
    }
    // The client's first line holds the price of its last committed update.
    // A commit whose end isql could not report may come after the last one
    // logged, never before it.
    EXPECT_GE(std::stoi(app.Scalar("select cast(DON_GIA as integer) from CTU_CT where ID = " +
                                   std::to_string(100000 + c * 10000 + 1))),
              last)
        << "client " << c;
  }
  EXPECT_GT(committed, 8);
  std::cerr << "soak: " << committed << " transactions committed, " << failed
            << " turned away or cut off\n";
  ::testing::Test::RecordProperty("committed", committed);
  ::testing::Test::RecordProperty("turnedAway", failed);
}

TEST(UpdateRunWithOthers, SoakFourWritingClientsOnFirebird3) {
  const auto server = fbtest::PrivateServer();
  ASSERT_TRUE(server) << fbtest::NoServerHint();
  RunWithOthers app(*server, false);
  Soak(app);
}

TEST(UpdateRunWithOthers, SoakFourWritingClientsOnFirebird5) {
  UPZ_REQUIRE_VERSION_SERVER(srv, 5);
  RunWithOthers app(srv, true);
  Soak(app);
}

}  // namespace
