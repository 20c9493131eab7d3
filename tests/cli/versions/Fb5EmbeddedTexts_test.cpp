// The case folders of texts beyond a database's set (those marked
// on-fb3-server: WIN1258, four-byte UTF-8, NONE, OCTETS) with fbsync on the
// Firebird 5.0 embedded engine, which hands a catalogue's texts over in its
// own way (a four-byte character as a CESU-8 surrogate pair): both databases
// local files of that engine, the script applied, nothing left to change, and
// the target's dump read back as a master with nothing to change either.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fbtest.h"

namespace {

namespace fs = std::filesystem;

std::string EmbeddedFbsync() {
  const char* f = std::getenv("FBSYNC");
  return f ? f : "fbsync";
}

// fbsync with the 5.0 build's client library and embedded engine (its
// FIREBIRD, lock folder and LD_LIBRARY_PATH); standard output and error
// together.
fbtest::IsqlResult RunEmbedded5(const fbtest::ServerInfo& aSrv, const std::string& aArgs) {
  std::vector<std::string> env = fbtest::VersionClientEnv(aSrv);
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  return fbtest::RunShell("'" + EmbeddedFbsync() + "' " + aArgs, env, "SYSDBA", "");
}

std::string ReadCaseFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(Firebird5Embedded, TextFoldersConvergeAndTheirDumpsReadBack) {
  UPZ_REQUIRE_VERSION_SERVER(srv, 5);
  const char* src = std::getenv("UPZ_SOURCE_DIR");
  std::vector<fs::path> folders;
  for (const auto& k : fs::directory_iterator(fs::path(src ? src : ".") / "tests" / "cases"))
    if (k.is_directory())
      for (const auto& c : fs::directory_iterator(k.path()))
        if (fs::exists(c.path() / "on-fb3-server")) folders.push_back(c.path());
  std::sort(folders.begin(), folders.end());
  ASSERT_FALSE(folders.empty());
  for (const fs::path& dir : folders) {
    SCOPED_TRACE(dir.parent_path().filename().string() + "/" + dir.filename().string());
    fbtest::TempDir tmp;
    const std::string master = tmp.file("master.fdb"), target = tmp.file("target.fdb");
    for (const auto& [file, script] :
         {std::pair{master, "master.sql"}, std::pair{target, "target.sql"}}) {
      const fbtest::IsqlResult built =
          fbtest::RunVersionIsql(srv, "",
                                 "create database '" + file + "' default character set utf8;\n" +
                                     ReadCaseFile(dir / script));
      ASSERT_EQ(built.exitCode, 0) << script << ":\n" << built.output;
    }
    const fbtest::IsqlResult applied = RunEmbedded5(srv, "apply '" + master + "' '" + target + "'");
    EXPECT_EQ(applied.exitCode, 0) << applied.output;
    const fbtest::IsqlResult again = RunEmbedded5(srv, "diff '" + master + "' '" + target + "'");
    EXPECT_EQ(again.exitCode, 0) << again.output;
    const std::string dump = tmp.file("dump");
    const fbtest::IsqlResult dumped = RunEmbedded5(srv, "dump '" + target + "' '" + dump + "'");
    ASSERT_EQ(dumped.exitCode, 0) << dumped.output;
    const fbtest::IsqlResult back = RunEmbedded5(srv, "diff '" + dump + "' '" + target + "'");
    EXPECT_EQ(back.exitCode, 0) << back.output;
  }
}

}  // namespace
