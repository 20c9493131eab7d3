#include "platform/ZipArchive.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "support/upzInstall.h"

using namespace upztest;
namespace fs = std::filesystem;

namespace {

struct TFailure {
  std::string Name;
  int Code;
};

// An archiver on BaseDir = the folder "app" of a private folder, recording what
// it reports; failed entries are skipped.
class ZipArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = dir / "app";
    outside = dir / "outside";
    fs::create_directories(base);
    fs::create_directories(outside);
    zip.FileName = dir / "update.zip";
    zip.BaseDir = base + "/";
    zip.OnExtractFile = [this](TObject* sender, const std::string& name, std::uint32_t,
                               const std::string&) {
      EXPECT_EQ(sender, &zip);
      extracted.push_back(name);
    };
    zip.OnProcessFileFailure = [this](TObject*, const std::string& name, TZFProcessOperation, int,
                                      int code, const std::string& message, TZFAction& action) {
      EXPECT_FALSE(message.empty());
      failures.push_back({name, code});
      action = fxaIgnore;
    };
  }

  void Extract(const std::vector<TZipItem>& items) {
    WriteZip(zip.FileName, items);
    zip.OpenArchive();
    zip.ExtractFiles("*.*");
    zip.CloseArchive();
  }

  TTempDir dir;
  std::string base, outside;
  TZipArchive zip;
  std::vector<std::string> extracted;
  std::vector<TFailure> failures;
};

TEST_F(ZipArchiveTest, ExtractsEveryEntryReplacingFilesAndCreatingFolders) {
  // Existing files are replaced, read-only ones included; a symbolic link in the
  // way is replaced by the file, its target is left alone.
  WriteFile(base + "/README.TXT", "old", 0444);
  WriteFile(outside + "/target.txt", "outside");
  fs::create_symlink(outside + "/target.txt", base + "/LINKED.TXT");

  Extract({
      {"README.TXT", "new readme"},
      {"REPORTS/", "", TZipItem::Folder},
      {"REPORTS/SO_CAI.RPT", "report"},
      {"DEEP/ER/FILE.TXT", "deep"},
      {"WIN\\STYLE.TXT", "backslash"},
      {"NODOT", "no extension", TZipItem::File, 0755},
      {"BÁO CÁO.TXT", "vietnamese"},
      {"EMPTY.TXT", ""},
      {"LINKED.TXT", "replaced"},
  });

  EXPECT_EQ(extracted, (std::vector<std::string>{"README.TXT", "REPORTS/SO_CAI.RPT",
                                                 "DEEP/ER/FILE.TXT", "WIN/STYLE.TXT", "NODOT",
                                                 "BÁO CÁO.TXT", "EMPTY.TXT", "LINKED.TXT"}));
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(ReadFile(base + "/README.TXT"), "new readme");
  EXPECT_EQ(ReadFile(base + "/REPORTS/SO_CAI.RPT"), "report");
  EXPECT_EQ(ReadFile(base + "/DEEP/ER/FILE.TXT"), "deep");
  EXPECT_EQ(ReadFile(base + "/WIN/STYLE.TXT"), "backslash");
  EXPECT_EQ(ReadFile(base + "/BÁO CÁO.TXT"), "vietnamese");
  EXPECT_TRUE(fs::is_regular_file(base + "/EMPTY.TXT"));
  EXPECT_EQ(fs::status(base + "/NODOT").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_FALSE(fs::is_symlink(base + "/LINKED.TXT"));
  EXPECT_EQ(ReadFile(base + "/LINKED.TXT"), "replaced");
  EXPECT_EQ(ReadFile(outside + "/target.txt"), "outside");
}

TEST_F(ZipArchiveTest, NeverWritesOutsideTheFolderAndGoesOnAfterRefusals) {
  // A folder inside the base that is a link to a folder outside it.
  fs::create_directory_symlink(outside, base + "/OUTLINK");
  const std::string absolute = outside + "/ABSOLUTE.TXT";
  Extract({
      {"FIRST.TXT", "1"},
      {"../ESCAPE.TXT", "x"},
      {"SUB/../../ESCAPE2.TXT", "x"},
      {"..\\ESCAPE3.TXT", "x"},
      {absolute, "x"},
      {"C:\\DRIVE.TXT", "x"},
      {"SYMLINK", outside, TZipItem::Symlink},
      {"OUTLINK/THROUGH.TXT", "x"},
      {"LAST.TXT", "2"},
  });

  EXPECT_EQ(extracted, (std::vector<std::string>{"FIRST.TXT", "LAST.TXT"}));
  std::vector<std::string> failedNames;
  for (const TFailure& f : failures) failedNames.push_back(f.Name);
  EXPECT_EQ(failedNames,
            (std::vector<std::string>{"../ESCAPE.TXT", "SUB/../../ESCAPE2.TXT", "../ESCAPE3.TXT",
                                      absolute, "C:/DRIVE.TXT", "SYMLINK", "OUTLINK/THROUGH.TXT"}));
  EXPECT_EQ(failures[5].Code, zfeRefusedLink);
  EXPECT_EQ(failures[6].Code, zfeWriteFailed);
  EXPECT_TRUE(fs::is_empty(outside)) << "something was written outside the folder";
  EXPECT_FALSE(Exists(dir / "ESCAPE.TXT"));
  EXPECT_FALSE(Exists(dir / "ESCAPE2.TXT"));
  EXPECT_FALSE(Exists(dir / "ESCAPE3.TXT"));
  EXPECT_FALSE(Exists(base + "/SYMLINK"));
  EXPECT_EQ(ReadFile(base + "/LAST.TXT"), "2");
}

TEST_F(ZipArchiveTest, AnEntryThatCannotBeWrittenIsSkipped) {
  // A folder with content stands where a file is to go.
  WriteFile(base + "/BLOCKED.TXT/inside", "kept");
  Extract({{"BEFORE.TXT", "1"}, {"BLOCKED.TXT", "x"}, {"AFTER.TXT", "2"}});

  EXPECT_EQ(extracted, (std::vector<std::string>{"BEFORE.TXT", "AFTER.TXT"}));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].Name, "BLOCKED.TXT");
  EXPECT_EQ(failures[0].Code, zfeWriteFailed);
  EXPECT_EQ(ReadFile(base + "/BLOCKED.TXT/inside"), "kept");
  EXPECT_EQ(ReadFile(base + "/AFTER.TXT"), "2");
}

// Gives the entry Name of the archive a wrong checksum: every copy of its CRC-32
// (central directory, data descriptor) is changed, so the copies still agree.
void CorruptChecksum(const std::string& path, const std::string& name) {
  std::string zip = ReadFile(path);
  const auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(zip[at]) |
                               static_cast<unsigned char>(zip[at + 1]) << 8);
  };
  for (size_t p = zip.find("PK\x01\x02"); p != std::string::npos;
       p = zip.find("PK\x01\x02", p + 4)) {
    if (zip.compare(p + 46, u16(p + 28), name) != 0) continue;
    const std::string crc = zip.substr(p + 16, 4);
    std::string bad = crc;
    bad[0] = static_cast<char>(bad[0] ^ 0x5A);
    for (size_t q = zip.find(crc); q != std::string::npos; q = zip.find(crc, q + 4))
      zip.replace(q, 4, bad);
    WriteFile(path, zip);
    return;
  }
  FAIL() << name << " not in " << path;
}

TEST_F(ZipArchiveTest, ACorruptedEntryIsNotExtractedAndTheOldFileStays) {
  WriteFile(base + "/ZEM10.EXE", "old program", 0755);
  WriteZip(zip.FileName, {{"FIRST.TXT", "1"},
                          {"ZEM10.EXE", std::string(5000, 'n') + "new program"},
                          {"LAST.TXT", "2"}});
  CorruptChecksum(zip.FileName, "ZEM10.EXE");
  zip.OpenArchive();
  zip.ExtractFiles("*.*");
  zip.CloseArchive();

  EXPECT_EQ(extracted, (std::vector<std::string>{"FIRST.TXT", "LAST.TXT"}));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].Name, "ZEM10.EXE");
  EXPECT_EQ(failures[0].Code, zfeReadFailed);
  EXPECT_EQ(ReadFile(base + "/ZEM10.EXE"), "old program");
  EXPECT_EQ(ReadFile(base + "/LAST.TXT"), "2");
  // Nothing but the extracted files is left in the folder.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(base)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"FIRST.TXT", "LAST.TXT", "ZEM10.EXE"}));
}

TEST_F(ZipArchiveTest, AnEntryThatFailsWhileWrittenLeavesTheOldFile) {
  // The entry's data cannot be written: the file stays as it was.
  WriteFile(base + "/BIG.DAT", "old data");
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  WriteZip(zip.FileName, {{"BIG.DAT", std::string(64 * 1024, 'x')}, {"SMALL.TXT", "s"}});
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  struct rlimit limit = saved;
  limit.rlim_cur = 16 * 1024;
  setrlimit(RLIMIT_FSIZE, &limit);
  zip.OpenArchive();
  zip.ExtractFiles("*.*");
  zip.CloseArchive();
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);

  EXPECT_EQ(extracted, (std::vector<std::string>{"SMALL.TXT"}));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].Name, "BIG.DAT");
  EXPECT_EQ(failures[0].Code, zfeWriteFailed);
  EXPECT_EQ(ReadFile(base + "/BIG.DAT"), "old data");
}

TEST_F(ZipArchiveTest, AFailureNobodyIgnoresRaisesNamingTheEntry) {
  zip.OnProcessFileFailure = nullptr;
  WriteZip(zip.FileName, {{"GOOD.TXT", "1"}, {"../BAD.TXT", "x"}, {"LATER.TXT", "2"}});
  zip.OpenArchive();
  try {
    zip.ExtractFiles("*.*");
    FAIL() << "no exception";
  } catch (const EZipError& e) {
    EXPECT_NE(std::string(e.what()).find("../BAD.TXT"), std::string::npos) << e.what();
  }
  EXPECT_EQ(extracted, (std::vector<std::string>{"GOOD.TXT"}));
  EXPECT_FALSE(Exists(base + "/LATER.TXT"));
}

TEST_F(ZipArchiveTest, ArchivesThatCannotBeOpenedRaiseNamingTheFile) {
  struct TCase {
    const char* what;
    const char* content;  // nullptr: no file at all
  } cases[] = {{"missing", nullptr}, {"empty", ""}, {"not an archive", "plain text, no ZIP"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(zip.FileName);
    if (c.content) WriteFile(zip.FileName, c.content);
    try {
      zip.OpenArchive();
      ADD_FAILURE() << "opened";
    } catch (const EZipError& e) {
      EXPECT_NE(std::string(e.what()).find(zip.FileName), std::string::npos) << e.what();
    }
    EXPECT_FALSE(zip.Active());
  }
}

TEST_F(ZipArchiveTest, NamesWithoutTheUtf8FlagAreReadInTheVietnameseCodePage) {
  WriteZip(zip.FileName, {{"KẾ TOÁN/SỔ CÁI.RPT", "report"}}, "CP1258");
  ASSERT_EQ(ReadFile(zip.FileName).find("TOÁN"), std::string::npos) << "stored as UTF-8";
  zip.ExtractFiles("*.*");
  ASSERT_EQ(extracted.size(), 1u);
  EXPECT_EQ(extracted[0], "KẾ TOÁN/SỔ CÁI.RPT");
  EXPECT_EQ(ReadFile(base + "/" + extracted[0]), "report");
}

TEST_F(ZipArchiveTest, MaskSelectsByFileNamePart) {
  WriteZip(zip.FileName, {{"A.TXT", "1"}, {"B.DAT", "2"}, {"SUB/C.txt", "3"}});
  zip.ExtractFiles("*.TXT");
  EXPECT_EQ(extracted, (std::vector<std::string>{"A.TXT", "SUB/C.txt"}));
  EXPECT_FALSE(Exists(base + "/B.DAT"));
}

}  // namespace
