// The unpacking of the update archive by the real program when entries cannot
// be written, and with entry names that try to forge log lines.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <thread>

#include "support/upzInstall.h"

using namespace upztest;
namespace fs = std::filesystem;

namespace {

const std::string kCheckLine = "Đang thực hiện kiểm tra file...";
const std::string kRunAgain = "chạy lại bản cập nhật";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// An installation whose old main application notes when it is started.
class UnpackFailure : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(app / "ZEM10.EXE", "#!/bin/sh\npwd > ZEM10.started\n", 0755); }
  // Runs the update without arguments: a run that goes well restarts ZEM10.EXE.
  TRunResult RunUpdate() {
    const TRunResult run = app.Run({}, {"TMPDIR=" + tmp.Path()});
    // A started program would have written its note by the time it is looked at.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return run;
  }
  bool Restarted() const { return Exists(app / "ZEM10.started"); }

  TUpdaterLock lock;
  TInstallation app;
  TTempDir tmp;
};

TEST_F(UnpackFailure, ADiskThatFillsKeepsTheOldFilesAndEndsTheRunWithoutRestart) {
  // The reports folder is a disk of its own, too small for the new report; the
  // application folder has room enough, so only the writing finds out.
  TSmallDisk disk(app / "REPORTS", "64k");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Error();
  WriteFile(app / "REPORTS/SO_CAI.RPT", "old report");
  WriteZip(app / "ZEM105.ZIP", {{"README.TXT", "notes"},
                                {"REPORTS/SO_CAI.RPT", std::string(1 << 20, 'r')},
                                {"REPORTS/NEW/SO_CHI.RPT", std::string(1 << 20, 'c')}});

  const TRunResult run = RunUpdate();
  SCOPED_TRACE("stdout:\n" + run.Out + "stderr:\n" + run.Err);

  EXPECT_GT(run.ExitCode, 0);
  EXPECT_FALSE(Restarted()) << "the half-updated application was started";
  const std::string report = ReadFile(app / "REPORTS/SO_CAI.RPT");
  EXPECT_TRUE(report == "old report")
      << "the old report was replaced by " << report.size() << " bytes";
  EXPECT_EQ(ReadFile(app / "README.TXT"), "notes");
  // No temporary file, no folder made for a failed entry.
  EXPECT_EQ(Tree(app / "REPORTS"), (std::vector<std::string>{"SO_CAI.RPT"}));
  // Each failed entry is named with its reason; the run ends before the
  // database work, saying so on the console and in the log.
  const std::vector<std::string> lines = run.OutLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), kCheckLine), 0);
  for (const char* name : {"REPORTS/SO_CAI.RPT", "REPORTS/NEW/SO_CHI.RPT"}) {
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return Contains(l, name) && Contains(l, std::strerror(ENOSPC));
    })) << name;
  }
  EXPECT_TRUE(Contains(run.Out, kRunAgain));
  EXPECT_TRUE(Contains(run.Err, kRunAgain));
}

TEST_F(UnpackFailure, TooLittleFreeSpaceWritesNothingAndNamesTheSpace) {
  // An installation on a disk with room for the program and the archive and
  // about 1 MiB more; the archive's files need 4 MiB.
  const char* variable = std::getenv("UPZEM10X");
  const std::string program = variable && *variable
                                  ? variable
                                  : (fs::canonical("/proc/self/exe").parent_path() / "upzem10x");
  TTempDir mountPoint;
  TSmallDisk disk(mountPoint.Path(), std::to_string(fs::file_size(program) + (2 << 20)));
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Error();
  const std::string savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  setenv("TMPDIR", mountPoint.Path().c_str(), 1);
  std::unique_ptr<TInstallation> small;
  try {
    small = std::make_unique<TInstallation>();
  } catch (...) {
  }
  if (savedTmp.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", savedTmp.c_str(), 1);
  ASSERT_TRUE(small) << "no installation on the small disk";
  const TInstallation& home = *small;
  WriteFile(home / "ZEM10.EXE", "#!/bin/sh\npwd > ZEM10.started\n", 0755);
  WriteFile(home / "README.TXT", "old notes");
  WriteZip(home / "ZEM105.ZIP",
           {{"README.TXT", "new notes"}, {"BIG.DAT", std::string(4 << 20, 'b')}});
  const std::vector<std::string> before = Tree(home.Path());

  const TRunResult run = home.Run({}, {"TMPDIR=" + tmp.Path()});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  SCOPED_TRACE("stdout:\n" + run.Out + "stderr:\n" + run.Err);

  EXPECT_GT(run.ExitCode, 0);
  EXPECT_FALSE(Exists(home / "ZEM10.started")) << "the application was started";
  EXPECT_EQ(ReadFile(home / "README.TXT"), "old notes");
  EXPECT_EQ(Tree(home.Path()), before);
  // The space needed and free, in bytes.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(run.Err, m,
                                std::regex("([0-9]+) bytes[^,]* needed, ([0-9]+) bytes[^;]* free")))
      << "the space needed and free is not named";
  EXPECT_GE(std::stoll(m[1]), 4 << 20);
  EXPECT_LT(std::stoll(m[2]), 4 << 20);
  EXPECT_TRUE(Contains(run.Err, kRunAgain));
  EXPECT_FALSE(Contains(run.Out, kCheckLine));
}

TEST_F(UnpackFailure, EntriesThatCannotBeWrittenAreLoggedAndLeaveNothingBehind) {
  // A name too long for the system, and a folder with content where a file
  // belongs.
  const std::string longName = "NEW/" + std::string(300, 'L') + ".TXT";
  WriteFile(app / "BLOCKED.TXT/inside", "kept");
  WriteZip(app / "ZEM105.ZIP", {{"README.TXT", "notes"}, {longName, "data"}, {"BLOCKED.TXT", "x"}});
  const std::vector<std::string> before = Tree(app.Path());

  const TRunResult run = RunUpdate();
  SCOPED_TRACE("stdout:\n" + run.Out + "stderr:\n" + run.Err);

  EXPECT_GT(run.ExitCode, 0);
  EXPECT_FALSE(Restarted());
  const std::vector<std::string> lines = run.OutLines();
  for (const std::string& name : {longName, std::string("BLOCKED.TXT")})
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return Contains(l, name); }))
        << "the failed entry " << name << " is not logged";
  EXPECT_EQ(ReadFile(app / "BLOCKED.TXT/inside"), "kept");
  std::vector<std::string> expected = before;
  expected.push_back("README.TXT");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Tree(app.Path()), expected);
}

TEST_F(UnpackFailure, AnEntryNameCannotForgeALogLine) {
  const std::string forged = "Đã thực hiện xong!";
  WriteZip(app / "ZEM105.ZIP", {{"README.TXT", "notes"},
                                {"X\n" + forged, "forged"},
                                {"Y\r\n" + forged + "\u2028", "forged"}});
  const std::vector<std::string> before = Tree(app.Path());

  const TRunResult run = RunUpdate();
  SCOPED_TRACE("stdout:\n" + run.Out + "stderr:\n" + run.Err);

  for (const std::string& text : {run.Out, run.Err}) {
    size_t b = 0;
    while (b <= text.size()) {
      size_t e = text.find('\n', b);
      if (e == std::string::npos) e = text.size();
      std::string line = text.substr(b, e - b);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      EXPECT_NE(line, forged) << "a line from the archive";
      EXPECT_FALSE(Contains(line, "\u2028")) << line;
      b = e + 1;
    }
  }
  // The names are refused: no file is made for them, the rest goes on.
  std::vector<std::string> expected = before;
  expected.push_back("README.TXT");
  expected.push_back("ZEM10.started");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Tree(app.Path()), expected);
  EXPECT_EQ(run.ExitCode, 0);
}

}  // namespace
