/*
 * Tests an archive extractor that unpacks every entry of a ZIP file under BaseDir, refuses entries
 * that would land outside it, and skips or raises on entries it cannot write. The fixture records
 * each extracted name through OnExtractFile and each failure through OnProcessFileFailure, whose
 * fxaIgnore answer lets extraction go on with the next entry. Each test builds an archive with
 * WriteZip, sometimes patches its bytes, then runs OpenArchive, ExtractFiles and CloseArchive. It
 * then checks which names came through, which failed with which code, and what Tree shows in the
 * folder. Some tests run on a small tmpfs or in a forked child to see a full disk or a signal in
 * the middle of an entry.
 */
#include "platform/ZipArchive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>

#include "support/upzInstall.h"

using namespace upztest;
namespace fs = std::filesystem;

namespace {

// One failure as the handler saw it: the entry name as the archiver reports it and the zfe code it
// gave.
struct TFailure {
  std::string Name;
  int Code;
};

// An archiver on BaseDir = the folder "app" of a private folder, recording what
// it reports; failed entries are skipped.
class ZipArchiveTest : public ::testing::Test {
 protected:
  // The folder outside is a sibling of base, so a test can check that nothing escaped base by
  // looking at whether outside is still empty.
  void SetUp() override {
    base = dir / "app";
    outside = dir / "outside";
    fs::create_directories(base);
    fs::create_directories(outside);
    zip.FileName = dir / "update.zip";
    zip.BaseDir = base + "/";
    // The sender check makes sure the events come from this archiver and not from some other
    // object.
    zip.OnExtractFile = [this](TObject* sender, const std::string& name, std::uint32_t,
                               const std::string&) {
      EXPECT_EQ(sender, &zip);
      extracted.push_back(name);
    };
    zip.OnProcessFileFailure = [this](TObject*, const std::string& name, TZFProcessOperation, int,
                                      int code, const std::string& message, TZFAction& action) {
      EXPECT_FALSE(message.empty());
      failures.push_back({name, code});
      // Answering fxaIgnore makes the archiver skip the entry and go on; tests that set the
      // handler to nullptr expect an EZipError instead.
      action = fxaIgnore;
    };
  }

  // Runs the whole open, extract, close sequence on a freshly written archive, so each call starts
  // from an archive that holds exactly these items.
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

// Beyond the replacing, it checks nested folders made on demand, Windows separators, a file with
// no extension that keeps its mode, Vietnamese names and an empty file.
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

  // The folder entry REPORTS/ is never reported as extracted, and "WIN\\STYLE.TXT" comes back as
  // "WIN/STYLE.TXT": backslashes are turned into slashes before the name is reported.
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
  // The 0755 mode stored with NODOT must reach the file, at least its owner execute bit.
  EXPECT_EQ(fs::status(base + "/NODOT").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_FALSE(fs::is_symlink(base + "/LINKED.TXT"));
  EXPECT_EQ(ReadFile(base + "/LINKED.TXT"), "replaced");
  EXPECT_EQ(ReadFile(outside + "/target.txt"), "outside");
}

// Each refusal is reported and then skipped, so LAST.TXT after seven refused entries still comes
// through.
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

  // Refused names are reported in archive order with backslashes turned into slashes, so
  // "..\\ESCAPE3.TXT" shows as "../ESCAPE3.TXT" and "C:\\DRIVE.TXT" as "C:/DRIVE.TXT".
  EXPECT_EQ(extracted, (std::vector<std::string>{"FIRST.TXT", "LAST.TXT"}));
  std::vector<std::string> failedNames;
  for (const TFailure& f : failures) failedNames.push_back(f.Name);
  EXPECT_EQ(failedNames,
            (std::vector<std::string>{"../ESCAPE.TXT", "SUB/../../ESCAPE2.TXT", "../ESCAPE3.TXT",
                                      absolute, "C:/DRIVE.TXT", "SYMLINK", "OUTLINK/THROUGH.TXT"}));
  // Index 5 is the symbolic link entry SYMLINK, which is refused with zfeRefusedLink rather than
  // created.
  EXPECT_EQ(failures[5].Code, zfeRefusedLink);
  // A symbolic link on the way is never followed: a safety rule too.
  EXPECT_EQ(failures[6].Code, zfeRefusedLink);
  // OUTLINK points into outside, so a file written through it would land there; an empty folder
  // shows that nothing went through the link.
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
  // The folder BLOCKED.TXT holds a file, so the entry of that name cannot replace it and fails
  // with zfeWriteFailed, while the entries on either side are extracted.
  Extract({{"BEFORE.TXT", "1"}, {"BLOCKED.TXT", "x"}, {"AFTER.TXT", "2"}});

  EXPECT_EQ(extracted, (std::vector<std::string>{"BEFORE.TXT", "AFTER.TXT"}));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].Name, "BLOCKED.TXT");
  EXPECT_EQ(failures[0].Code, zfeWriteFailed);
  EXPECT_EQ(ReadFile(base + "/BLOCKED.TXT/inside"), "kept");
  EXPECT_EQ(ReadFile(base + "/AFTER.TXT"), "2");
}

// Replaces the 4-byte field at offset field of the central directory record
// of the entry Name by what change makes of it, and every other copy of those
// bytes in the archive (local header, data descriptor), so the copies agree.
void PatchEntryField(const std::string& path, const std::string& name, size_t field,
                     const std::function<std::string(std::string)>& change) {
  std::string zip = ReadFile(path);
  // Reads a little-endian 16-bit value from the archive bytes, the byte order the ZIP format uses.
  const auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(zip[at]) |
                               static_cast<unsigned char>(zip[at + 1]) << 8);
  };
  // Walks each central directory record, found by its signature, until the one for name is found.
  for (size_t p = zip.find("PK\x01\x02"); p != std::string::npos;
       p = zip.find("PK\x01\x02", p + 4)) {
    // In a central directory record the name length is at offset 28 and the name itself starts at
    // offset 46.
    if (zip.compare(p + 46, u16(p + 28), name) != 0) continue;
    const std::string was = zip.substr(p + field, 4);
    const std::string now = change(was);
    // Replacing every copy of the old four bytes also updates the local header and any data
    // descriptor. The search goes on four bytes later, past the value just written.
    for (size_t q = zip.find(was); q != std::string::npos; q = zip.find(was, q + 4))
      zip.replace(q, 4, now);
    WriteFile(path, zip);
    return;
  }
  // Reached only when no central directory record holds the name.
  FAIL() << name << " not in " << path;
}

// Gives the entry Name a wrong checksum (its CRC-32 at offset 16).
void CorruptChecksum(const std::string& path, const std::string& name) {
  // The mask is nonzero, so the XOR always changes the first byte and the stored CRC-32 no longer
  // matches the data.
  PatchEntryField(path, name, 16, [](std::string crc) {
    crc[0] = static_cast<char>(crc[0] ^ 0x5A);
    return crc;
  });
}

TEST_F(ZipArchiveTest, AnEntryThatFailsWhileWrittenLeavesTheOldFile) {
  // The entry's data cannot be written: the file stays as it was.
  WriteFile(base + "/BIG.DAT", "old data");
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The archive is written before the limit is lowered, so only the extraction runs under it.
  WriteZip(zip.FileName, {{"BIG.DAT", std::string(64 * 1024, 'x')}, {"SMALL.TXT", "s"}});
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  // With SIGXFSZ ignored, a write past the file size limit fails with an error instead of ending
  // the process.
  sigaction(SIGXFSZ, &ignore, &old);
  struct rlimit limit = saved;
  // A 16 KiB limit lets SMALL.TXT be written but not the 64 KiB of BIG.DAT.
  limit.rlim_cur = 16 * 1024;
  setrlimit(RLIMIT_FSIZE, &limit);
  zip.OpenArchive();
  zip.ExtractFiles("*.*");
  zip.CloseArchive();
  // The limit and the old SIGXFSZ action come back before any expectation runs.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);

  EXPECT_EQ(extracted, (std::vector<std::string>{"SMALL.TXT"}));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].Name, "BIG.DAT");
  EXPECT_EQ(failures[0].Code, zfeWriteFailed);
  EXPECT_EQ(ReadFile(base + "/BIG.DAT"), "old data");
}

// With no handler the first refusal raises, so GOOD.TXT is already extracted and LATER.TXT is
// never reached.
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
    // Removing the file first leaves the missing case with no file at all and starts the other
    // cases from a new one.
    fs::remove(zip.FileName);
    if (c.content) WriteFile(zip.FileName, c.content);
    try {
      zip.OpenArchive();
      ADD_FAILURE() << "opened";
    } catch (const EZipError& e) {
      EXPECT_NE(std::string(e.what()).find(zip.FileName), std::string::npos) << e.what();
    }
    // An archive that failed to open must not be left marked as active.
    EXPECT_FALSE(zip.Active());
  }
}

TEST_F(ZipArchiveTest, NamesWithoutTheUtf8FlagAreReadInTheVietnameseCodePage) {
  // The third argument stores the names in that code page without the UTF-8 flag; the next line
  // proves the UTF-8 bytes of "TOÁN" are absent.
  WriteZip(zip.FileName, {{"KẾ TOÁN/SỔ CÁI.RPT", "report"}}, "CP1258");
  ASSERT_EQ(ReadFile(zip.FileName).find("TOÁN"), std::string::npos) << "stored as UTF-8";
  // Here ExtractFiles runs without a prior OpenArchive call.
  zip.ExtractFiles("*.*");
  ASSERT_EQ(extracted.size(), 1u);
  EXPECT_EQ(extracted[0], "KẾ TOÁN/SỔ CÁI.RPT");
  EXPECT_EQ(ReadFile(base + "/" + extracted[0]), "report");
}

TEST_F(ZipArchiveTest, MaskSelectsByFileNamePart) {
  WriteZip(zip.FileName, {{"A.TXT", "1"}, {"B.DAT", "2"}, {"SUB/C.txt", "3"}});
  // "SUB/C.txt" is selected by "*.TXT": the mask is matched against the last part of the name,
  // without regard to letter case.
  zip.ExtractFiles("*.TXT");
  EXPECT_EQ(extracted, (std::vector<std::string>{"A.TXT", "SUB/C.txt"}));
  EXPECT_FALSE(Exists(base + "/B.DAT"));
}

TEST_F(ZipArchiveTest, NamesWithControlCharactersAreRefusedAndNeverShownRaw) {
  const std::string forged = "Đã thực hiện xong!";
  // The names hold C0 controls, DEL, the C1 control NEL and the Unicode line and paragraph
  // separators, each of which could break or forge a line of output.
  const std::vector<std::string> names = {"A\n" + forged,   "B\rC.TXT",     "TAB\tNAME.TXT",
                                          "ESC\x1b[2J.TXT", "DEL\x7f.TXT",  "NEL\u0085.TXT",
                                          "LS\u2028.TXT",   "PS\u2029.TXT", "SUB\n/FILE.TXT"};
  std::vector<TZipItem> items{{"FIRST.TXT", "1"}};
  for (const std::string& n : names) items.push_back({n, "forged"});
  items.push_back({"LAST.TXT", "2"});
  Extract(items);

  EXPECT_EQ(extracted, (std::vector<std::string>{"FIRST.TXT", "LAST.TXT"}));
  ASSERT_EQ(failures.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(failures[i].Name, names[i]);
    EXPECT_EQ(failures[i].Code, zfeRefusedName) << failures[i].Name;
  }
  // No file or folder was made for any refused name, SUB included.
  EXPECT_EQ(Tree(base), (std::vector<std::string>{"FIRST.TXT", "LAST.TXT"}));

  // Nobody ignores the refusal: the exception names the entry on one line.
  zip.OnProcessFileFailure = nullptr;
  WriteZip(zip.FileName, {{"A\n" + forged, "x"}});
  zip.OpenArchive();
  try {
    zip.ExtractFiles("*.*");
    ADD_FAILURE() << "no exception";
  } catch (const EZipError& e) {
    const std::string text = e.what();
    // The newline in the name appears in the message as the two characters backslash and n, so the
    // message stays on one line.
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_NE(text.find("A\\n" + forged), std::string::npos) << text;
  }
}

TEST_F(ZipArchiveTest, ANameLongerThanTheSystemAllowsLeavesNothingBehind) {
  // The last part is 304 characters long, more than one file name may hold, and it lies under two
  // folders that do not exist yet.
  const std::string longName = "NEW/DEEPER/" + std::string(300, 'L') + ".TXT";
  Extract({{"FIRST.TXT", "1"}, {longName, "data"}, {"LAST.TXT", "2"}});

  EXPECT_EQ(extracted, (std::vector<std::string>{"FIRST.TXT", "LAST.TXT"}));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].Name, longName);
  EXPECT_EQ(failures[0].Code, zfeWriteFailed);
  // No temporary file, no folder made for the entry.
  EXPECT_EQ(Tree(base), (std::vector<std::string>{"FIRST.TXT", "LAST.TXT"}));
}

// Sets the declared (uncompressed) size of the entry Name (offset 24) to declared.
void SetDeclaredSize(const std::string& path, const std::string& name, std::uint32_t declared) {
  // Writes declared as four little-endian bytes: 1000, which is 0x3E8, becomes E8 03 00 00.
  PatchEntryField(path, name, 24, [declared](const std::string&) {
    std::string size(4, '\0');
    for (int i = 0; i < 4; ++i) size[i] = static_cast<char>(declared >> (8 * i));
    return size;
  });
}

// Entries whose data do not agree with their central directory record: not
// extracted, the old file stays, nothing else is left in the folder.
TEST_F(ZipArchiveTest, AnEntryWhoseDataDisagreeWithItsRecordLeavesTheOldFile) {
  struct TCase {
    const char* what;
    std::function<void(const std::string& path)> damage;
    int code;
  } cases[] = {
      {"wrong checksum", [](const std::string& path) { CorruptChecksum(path, "ZEM10.EXE"); },
       zfeReadFailed},
      {"more data than declared",
       [](const std::string& path) { SetDeclaredSize(path, "ZEM10.EXE", 1000); }, zfeSizeExceeded},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh folder and empty records, so one case's results cannot leak
    // into the next.
    fs::remove_all(base);
    fs::create_directories(base);
    extracted.clear();
    failures.clear();
    WriteFile(base + "/ZEM10.EXE", "old program", 0755);
    // The 300011 bytes of data are far more than the 1000 that the second case declares.
    WriteZip(zip.FileName, {{"FIRST.TXT", "1"},
                            {"ZEM10.EXE", std::string(300000, 'b') + "new program"},
                            {"LAST.TXT", "2"}});
    c.damage(zip.FileName);
    zip.OpenArchive();
    zip.ExtractFiles("*.*");
    zip.CloseArchive();

    EXPECT_EQ(extracted, (std::vector<std::string>{"FIRST.TXT", "LAST.TXT"}));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].Name, "ZEM10.EXE");
    EXPECT_EQ(failures[0].Code, c.code);
    EXPECT_EQ(ReadFile(base + "/ZEM10.EXE"), "old program");
    // Tree shows no leftover temporary file beside the three expected files.
    EXPECT_EQ(Tree(base), (std::vector<std::string>{"FIRST.TXT", "LAST.TXT", "ZEM10.EXE"}));
  }
}

// Writes a file until the disk is full.
void FillDisk(const std::string& path) {
  // The loop ends when write returns 0 or fails, which on a full tmpfs is when no space is left.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  const std::string block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  close(fd);
}

// The number of "N bytes (...) word" in an error text; -1 when it is not there.
long long BytesBefore(const std::string& text, const std::string& word) {
  std::smatch m;
  // Matches for example "1048576 bytes (1.0 MiB) needed"; the part in parentheses is optional, and
  // the first group gives the number.
  if (!std::regex_search(text, m, std::regex("([0-9]+) bytes( \\([^)]*\\))? " + word))) return -1;
  return std::stoll(m[1]);
}

TEST_F(ZipArchiveTest, TooLittleFreeSpaceWritesNothing) {
  // A 256 KiB tmpfs cannot hold the 1 MiB entry, so the free space check must reject the whole
  // extraction before anything is written.
  TSmallDisk disk(dir / "disk", "256k");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Error();
  zip.BaseDir = dir / "disk/app";
  WriteFile(zip.BaseDir + "/ZEM10.EXE", "old program", 0755);
  WriteZip(zip.FileName, {{"SMALL.TXT", "s"}, {"ZEM10.EXE", std::string(1 << 20, 'z')}});
  zip.OpenArchive();
  try {
    zip.ExtractFiles("*.*");
    ADD_FAILURE() << "extracted";
  } catch (const EZipError& e) {
    const std::string text = e.what();
    EXPECT_GE(BytesBefore(text, "needed"), 1 << 20) << text;
    EXPECT_LE(BytesBefore(text, "free"), 256 * 1024) << text;
  }
  // SMALL.TXT would fit, yet it is not extracted: the check covers the archive as a whole.
  EXPECT_TRUE(extracted.empty());
  EXPECT_EQ(ReadFile(zip.BaseDir + "/ZEM10.EXE"), "old program");
  EXPECT_EQ(Tree(zip.BaseDir), (std::vector<std::string>{"ZEM10.EXE"}));
}

TEST_F(ZipArchiveTest, ADiskThatFillsWhileAnEntryIsWrittenLeavesTheOldFile) {
  TSmallDisk disk(dir / "disk", "8m");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Error();
  zip.BaseDir = dir / "disk/app";
  WriteFile(zip.BaseDir + "/ZEM10.EXE", "old program", 0755);
  const std::string filler = dir / "disk/filler";
  // Something else fills the disk once the first part of the entry is written.
  bool filled = false;
  // The first progress report for the big new entry fills the disk, so the rest of that entry and
  // all of the next entry find no space.
  zip.OnFileProgress = [&](TObject*, const std::string& name, std::int64_t done,
                           std::int64_t total) {
    if (filled || name != "NEW/ZEM10.EXE") return;
    // The report must come before the entry is complete, or the disk would fill only after the
    // entry had been written.
    EXPECT_LT(done, total) << "the entry came in one piece";
    FillDisk(filler);
    filled = true;
  };
  WriteZip(zip.FileName, {{"FIRST.TXT", "1"},
                          {"NEW/ZEM10.EXE", std::string(3 << 20, 'z')},
                          {"ZEM10.EXE", std::string(3 << 20, 'n')}});
  zip.OpenArchive();
  zip.ExtractFiles("*.*");
  zip.CloseArchive();
  ASSERT_TRUE(filled);

  // Both big entries fail; the first small one was in place before.
  EXPECT_EQ(extracted, (std::vector<std::string>{"FIRST.TXT"}));
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].Name, "NEW/ZEM10.EXE");
  EXPECT_EQ(failures[1].Name, "ZEM10.EXE");
  for (const TFailure& f : failures) EXPECT_EQ(f.Code, zfeWriteFailed) << f.Name;
  EXPECT_EQ(ReadFile(zip.BaseDir + "/ZEM10.EXE"), "old program");
  // No temporary file, and the folder made for the failed entry is gone.
  EXPECT_EQ(Tree(zip.BaseDir), (std::vector<std::string>{"FIRST.TXT", "ZEM10.EXE"}));
}

// The previous handler of the signal, as a program's own clean-up installs it:
// it leaves a mark, then ends the process by the signal.
const char* gMarkPath = nullptr;
// A signal handler cannot capture state, so the path of the mark file comes from the global
// gMarkPath. Only open, close, signal and raise are used in it.
void MarkAndDie(int sig) {
  const int fd = open(gMarkPath, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
  // Restoring the default action before raising again makes the process end by the signal itself,
  // which the parent checks with WTERMSIG.
  signal(sig, SIG_DFL);
  raise(sig);
}

// Unnamed selects the archiver's UnnamedTemporaryFiles setting for the run.
struct TStopCase {
  int Signal;
  bool Unnamed;
};

// Lets gtest print a case as for example "TERM unnamed" instead of raw bytes.
void PrintTo(const TStopCase& c, std::ostream* os) {
  *os << sigabbrev_np(c.Signal) << (c.Unnamed ? " unnamed" : " named");
}

class ZipArchiveStopTest : public ZipArchiveTest,
                           public ::testing::WithParamInterface<TStopCase> {};

// The extraction runs in a forked child, so the signal ends only the child and the parent can look
// at what it left behind.
TEST_P(ZipArchiveStopTest, AStopDuringALargeEntryLeavesNoTemporaryFile) {
  const TStopCase c = GetParam();
  WriteFile(base + "/ZEM10.EXE", "old program", 0755);
  WriteZip(zip.FileName, {{"ZEM10.EXE", std::string(4 << 20, 'z')}});
  const std::string mark = dir / "handled";
  gMarkPath = mark.c_str();

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child installs MarkAndDie before extracting, so the mark file shows that the archiver
    // handed the signal on to it.
    signal(c.Signal, MarkAndDie);
    zip.UnnamedTemporaryFiles = c.Unnamed;
    // The stop comes while the entry is written, after its first part.
    zip.OnFileProgress = [&](TObject*, const std::string&, std::int64_t, std::int64_t) {
      // The first progress report raises the signal, so the stop comes partway through the 4 MiB
      // entry.
      raise(c.Signal);
    };
    zip.OnProcessFileFailure = nullptr;
    try {
      zip.OpenArchive();
      zip.ExtractFiles("*.*");
    } catch (...) {
      // Exit codes 3 and 4 mark an exception or a normal return; either one fails the WIFSIGNALED
      // check in the parent.
      _exit(3);
    }
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with " << status;
  EXPECT_EQ(WTERMSIG(status), c.Signal);
  EXPECT_TRUE(Exists(mark)) << "the handler in place before was not called";
  EXPECT_EQ(ReadFile(base + "/ZEM10.EXE"), "old program");
  // Tree shows no temporary file beside the old program, named or unnamed.
  EXPECT_EQ(Tree(base), (std::vector<std::string>{"ZEM10.EXE"}));
}

TEST_F(ZipArchiveTest, TheHandlersInPlaceBeforeAreBackAfterAnExtraction) {
  struct sigaction mine {
  }, old[3];
  mine.sa_handler = MarkAndDie;
  sigemptyset(&mine.sa_mask);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  // MarkAndDie goes in for all three signals before extraction, and the old actions are kept to be
  // put back afterwards.
  for (int i = 0; i < 3; ++i) sigaction(signals[i], &mine, &old[i]);
  Extract({{"A.TXT", "a"}});
  for (int i = 0; i < 3; ++i) {
    struct sigaction now {};
    // Putting the old action back also returns the current one, which must still be MarkAndDie if
    // the archiver restored what it replaced.
    sigaction(signals[i], old + i, &now);
    EXPECT_EQ(now.sa_handler, MarkAndDie) << sigabbrev_np(signals[i]);
  }
  EXPECT_EQ(extracted, (std::vector<std::string>{"A.TXT"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, ZipArchiveStopTest,
                         ::testing::Values(TStopCase{SIGTERM, true}, TStopCase{SIGTERM, false},
                                           TStopCase{SIGINT, false}, TStopCase{SIGHUP, false},
                                           TStopCase{SIGINT, true}),
                         [](const ::testing::TestParamInfo<TStopCase>& info) {
                           // Test names join the signal abbreviation with Named or Unnamed, for
                           // example "TERMUnnamed".
                           return std::string(sigabbrev_np(info.param.Signal)) +
                                  (info.param.Unnamed ? "Unnamed" : "Named");
                         });

}  // namespace
