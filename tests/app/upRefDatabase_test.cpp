// Unpacking the reference database from the program's resource into virtual
// files, and the two file decoders.
#include "app/upRefDatabase.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/upLZ4Frame.h"
#include "app/upSynLZ.h"
#include "app/upZEM10F.h"
#include "platform/Resources.h"
#include "platform/VirtualFiles.h"
#include "support/bytes.h"
#include "support/fbtest.h"

namespace fs = std::filesystem;

namespace {

using namespace upztest;

// Puts declared in front of the stream as a 4-byte little-endian length, taken as given so a test
// can make it disagree with the stream; -5, for example, is written as FB FF FF FF.
TBytes LengthPrefixed(const TBytes& synlz, int32_t declared) {
  TBytes b;
  b.reserve(4 + synlz.size());
  // Byte i takes bits 8i to 8i+7; converting to uint32_t first keeps the shift of a negative
  // length defined.
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(declared) >> (8 * i)));
  b.insert(b.end(), synlz.begin(), synlz.end());
  return b;
}

// The image of a database as the build makes it.
TBytes ImageOf(const TBytes& db) {
  // Builds the same layers the unpacker takes apart: a SynLZ stream, then its own length in front
  // (the content of CHUANMETA.E), then an LZ4 frame around it (the image and CHUANMETA.E2).
  const TBytes packed = SynLZCompress(db.data(), db.size());
  const TBytes content = LengthPrefixed(packed, int32_t(packed.size()));
  return LZ4FrameEncode(content.data(), content.size());
}

// Returns the text of an ERefDatabaseError thrown by f, or "no error" when f returns; any other
// exception leaves this function and fails the test.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ERefDatabaseError& e) {
    return e.what();
  }
  return "no error";
}

// Each test starts with fresh virtual files and its own temporary folder, and TearDown drops the
// resource so an image added by one test cannot reach the next.
class RefDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    InitVirtualFiles();
    // The process id in the folder name keeps test processes that run at once out of each other's
    // files.
    fDir = fs::temp_directory_path() / ("upz-refdb-test-" + std::to_string(getpid()));
    fs::create_directories(fDir);
  }
  void TearDown() override {
    RemoveResource("SP", "CHUANMETA");
    ShutdownVirtualFiles();
    fs::remove_all(fDir);
  }
  // Joins a file name onto the test's own temporary folder.
  std::string Name(const std::string& file) const { return (fDir / file).string(); }
  fs::path fDir;
};

TEST_F(RefDatabase, UnpacksTheBuildsImageIntoAVirtualDatabaseThatTheEmbeddedEngineOpens) {
  const TBytes image = ReadBytes(BinaryDir() + "/refdb/CHUANMETA.img");
  const TBytes db = ReadBytes(BinaryDir() + "/refdb/CHUANMETA.FDB");
  ASSERT_FALSE(image.empty()) << "the build's image is missing";
  AddResource("SP", "CHUANMETA", image);

  UnpackReferenceDatabase();

  // AppPath must be the folder of the running executable, with a trailing slash.
  EXPECT_EQ(AppPath, fs::canonical("/proc/self/exe").parent_path().string() + "/");
  const std::string name = AppPath + "CHUANMETA.FDB";
  const std::string real = ResolveVirtualFile(name);
  // A virtual name resolves to a different, real path, which must lie in the virtual files folder.
  ASSERT_NE(real, name);
  EXPECT_EQ(fs::path(real).parent_path().string(), VirtualFilesFolder());
  const TBytes unpacked = ReadBytes(real);
  EXPECT_EQ(unpacked, db);
  // A Firebird header page: page type 1, page size 8192.
  ASSERT_GT(unpacked.size(), 18u);
  EXPECT_EQ(unpacked[0], 1);
  EXPECT_EQ(unpacked[16] | (unpacked[17] << 8), 8192);
  struct stat st;
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  // The mask 0077 selects the group and other permission bits, and all of them must be clear.
  EXPECT_EQ(st.st_mode & 0077, 0u);

  // The two intermediate files stay reachable by their names for the life of
  // the process, beside the database; nothing reached the program's folder.
  EXPECT_EQ(ReadBytes(ResolveVirtualFile(AppPath + "CHUANMETA.E2")), image);
  EXPECT_EQ(ReadBytes(ResolveVirtualFile(AppPath + "CHUANMETA.E")),
            LZ4FrameDecodeBuffer(image.data(), image.size()));
  // Creating virtual files must be switched off again once the unpack ends.
  EXPECT_FALSE(VirtualFileCreationEnabled());
  for (const char* f : {"CHUANMETA.E2", "CHUANMETA.E", "CHUANMETA.FDB"}) {
    EXPECT_TRUE(IsVirtualFile(AppPath + f)) << f;
    EXPECT_FALSE(fs::exists(AppPath + f)) << f;
  }
  // Exactly the three files E2, E and FDB, and nothing else, are in the virtual files folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(VirtualFilesFolder()), fs::directory_iterator()),
            3);

  std::string error;
  // Opens the file through the embedded engine and reads its page size; on failure error holds the
  // reason, which is printed with the check.
  EXPECT_EQ(fbtest::EmbeddedPageSize(real, &error), 8192) << error;
  // A second attach by the same name still works.
  EXPECT_EQ(fbtest::EmbeddedPageSize(ResolveVirtualFile(name), &error), 8192) << error;

  // A second unpack in the same process replaces the database.
  UnpackReferenceDatabase();
  // The second unpack must leave the same bytes under the same virtual name.
  EXPECT_EQ(ReadBytes(ResolveVirtualFile(name)), db);
}

// Without a resource the error names the resource; with each damaged image it names the stage file
// that failed, and afterwards none of the three names may be virtual or on disk.
TEST_F(RefDatabase, MissingOrDamagedResourceRaisesAndLeavesNothing) {
  EXPECT_EQ(MessageOf(UnpackReferenceDatabase),
            "The program holds no resource \"CHUANMETA\" of type \"SP\"");
  // Flipping a bit of the frame's last byte must surface as a content checksum error.
  TBytes badFrame = ImageOf(TBytes(100000, 7));
  badFrame[badFrame.size() - 1] ^= 1;
  // A sound frame around a SynLZ stream that ends 4 bytes early.
  const TBytes shortStream = LengthPrefixed({0x05, 0x00, 0, 0, 0, 0, 'a'}, 7);
  struct {
    const char* what;
    TBytes image;
    const char* message;
  } cases[] = {
      {"damaged frame", badFrame, "CHUANMETA.E2: LZ4 frame: content checksum"},
      {"damaged SynLZ stream", LZ4FrameEncode(shortStream.data(), shortStream.size()),
       "CHUANMETA.E: SynLZ stream: ends after 1 of the declared 5 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AddResource("SP", "CHUANMETA", c.image);
    const std::string error = MessageOf(UnpackReferenceDatabase);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_FALSE(VirtualFileCreationEnabled());
    for (const char* f : {"CHUANMETA.E2", "CHUANMETA.E", "CHUANMETA.FDB"}) {
      EXPECT_FALSE(IsVirtualFile(AppPath + f)) << f;
      EXPECT_FALSE(fs::exists(AppPath + f)) << f;
    }
  }
}

// The stream's head 00 00 declares zero output bytes, so the target must exist with size 0; the
// old 3-byte target must not survive.
TEST_F(RefDatabase, DeclaredLengthZeroLeavesAnEmptyDatabaseFile) {
  WriteBytes(Name("CHUANMETA.E"), LengthPrefixed({0x00, 0x00}, 2));
  WriteBytes(Name("CHUANMETA.FDB"), {1, 2, 3});  // an old target is replaced
  DecodeSynLZFile(Name("CHUANMETA.E"), Name("CHUANMETA.FDB"));
  ASSERT_TRUE(fs::exists(Name("CHUANMETA.FDB")));
  EXPECT_EQ(fs::file_size(Name("CHUANMETA.FDB")), 0u);
}

TEST_F(RefDatabase, FileDecodersRoundTrip) {
  // Random bytes: a SynLZ stream longer than the piece decoded between two
  // releases of the pages passed (4 MB).
  TBytes noise(6 << 20);
  std::mt19937 rng(3);
  for (auto& b : noise) b = uint8_t(rng());
  struct {
    const char* what;
    TBytes db;
  } cases[] = {{"one value", TBytes(300000, 'd')}, {"random bytes", noise}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Decodes in the same two steps as the unpack: the LZ4 file to the length-prefixed content,
    // then that content to the database.
    WriteBytes(Name("img"), ImageOf(c.db));
    DecodeLZ4File(Name("img"), Name("content"));
    DecodeSynLZFile(Name("content"), Name("db"));
    EXPECT_EQ(ReadBytes(Name("db")), c.db);
  }
}

// Every damaged source must raise "Cannot decode <source>: " followed by its own reason and must
// leave no target, not even the one written before.
TEST_F(RefDatabase, DamagedFilesRaiseClearErrorsAndLeaveNoTarget) {
  const TBytes synlz = SynLZCompress("abcabcabcabc", 12);
  TBytes badFrame = ImageOf(TBytes(1000, 1));
  // The byte at offset 6 lies in the frame header, and the expected error is a header checksum
  // failure.
  badFrame[6] ^= 0xFF;
  struct {
    const char* what;
    bool lz4;
    TBytes source;
    std::string message;
  } cases[] = {
      {"prefix cut short", false, {1, 0}, "holds 2 bytes, too few for its 4-byte length"},
      {"negative length", false, LengthPrefixed(synlz, -5), "negative length -5"},
      {"length larger than the data", false, LengthPrefixed(synlz, int32_t(synlz.size() + 1)),
       "declares " + std::to_string(synlz.size() + 1) + " bytes of SynLZ data but holds"},
      {"length smaller than the data", false, LengthPrefixed(synlz, int32_t(synlz.size() - 1)),
       "but holds " + std::to_string(synlz.size())},
      {"no SynLZ data", false, LengthPrefixed({}, 0), "holds no SynLZ data"},
      {"damaged SynLZ", false, LengthPrefixed({0x05, 0x00, 0, 0, 0, 0, 'a'}, 7),
       "SynLZ stream: ends after 1 of the declared 5 bytes"},
      {"bad header checksum", true, badFrame, "LZ4 frame: header checksum"},
      {"not a frame", true, {'h', 'e', 'l', 'l', 'o', '!', '!'}, "bad magic number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(Name("source"), c.source);
    // A target written beforehand shows that a failed decode also takes away an old file under
    // that name.
    WriteBytes(Name("target"), {9, 9});
    const std::string error = MessageOf([&] {
      if (c.lz4)
        DecodeLZ4File(Name("source"), Name("target"));
      else
        DecodeSynLZFile(Name("source"), Name("target"));
    });
    EXPECT_NE(error.find("Cannot decode " + Name("source") + ": "), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(Name("target")));
  }
  // A source that does not exist is reported as "Cannot open" with the system's reason.
  EXPECT_NE(MessageOf([&] {
              DecodeLZ4File(Name("missing"), Name("target"));
            }).find("Cannot open " + Name("missing") + ": No such file"),
            std::string::npos);
}

}  // namespace
