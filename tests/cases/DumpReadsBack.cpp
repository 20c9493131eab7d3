/*
 * Dumps the database to files in a temporary folder, builds a master from them with the database's
 * own defaults, and has a TSyncPair compare that master with the original. Extract must succeed
 * before Compare, and errors arrive through the pair's handler. The test passes only with no
 * error, no change and no refusal.
 */
#include "cases/DumpReadsBack.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/FbSyncMaster.h"
#include "engine/compare/dbcDump.h"
#include "engine/compare/dbcSyncPair.h"
#include "support/fbtest.h"

namespace casedump {

namespace {

// Ends every line with a newline, so an empty list gives an empty string.
std::string Lines(const std::vector<std::string>& lines) {
  std::string r;
  for (const std::string& l : lines) r += l + "\n";
  return r;
}

}  // namespace

void ExpectDumpReadsBack(const TSyncLogin& aDatabase) {
  SCOPED_TRACE("the dump of " + aDatabase.DatabaseName + " read back as a master");
  std::string error;
  std::vector<fbsync::DumpFile> files;
  ASSERT_TRUE(fbsync::DumpDatabase(aDatabase, &files, &error)) << error;
  fbtest::TempDir dir;
  const std::string folder = dir.file("dump");
  ASSERT_TRUE(fbsync::WriteDump(files, folder, &error)) << error;
  const std::optional<fbsync::DatabaseDefaults> defaults =
      fbsync::ReadDatabaseDefaults(aDatabase, &error);
  ASSERT_TRUE(defaults) << error;
  fbsync::BuiltMaster master;
  ASSERT_TRUE(master.Build(folder, *defaults, &error)) << error;

  TSyncLogin built;
  built.DatabaseName = master.DatabasePath();
  built.User = "SYSDBA";
  // The built master is the first login, so any change found is something the dump did not carry
  // back.
  TSyncPair pair(built, aDatabase);
  std::vector<std::string> errors;
  // Every error message is appended to errors, which the assertions below print.
  pair.SetHandlers(nullptr, [&errors](TObject*, const std::string& s) { errors.push_back(s); });
  // fbsync's defaults: positions, character sets, comments, start values.
  auto& o = pair.Comparer.IBServerOptions().IBCompareOptions();
  o.SetUpdateFieldPosition(true);
  o.SetDbCharsetCompare(true);
  o.SetFldCharsetCompare(true);
  o.SetSequenceStartCompare(true);
  pair.Comparer.SetCompareObjects(AllCmpObjs);
  ASSERT_TRUE(pair.Extract()) << Lines(errors);
  pair.Compare();
  EXPECT_TRUE(errors.empty()) << Lines(errors);
  EXPECT_FALSE(pair.HasChanges()) << "the dump read back still finds changes:\n"
                                  << Lines(pair.ScriptLines(TSyncPair::TScriptPart::Body));
  EXPECT_TRUE(pair.Comparer.Refusals().empty()) << "the dump read back refuses a difference";
}

}  // namespace casedump
