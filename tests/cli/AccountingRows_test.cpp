// The accounting database: the customer's older version synced to the
// reference by fbsync apply keeps every row of every table it still has, and
// a second run has nothing left to do. The statements that cannot run yet are
// listed below with their reason; any other failure fails the test.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FbSyncProcess.h"
#include "RowSums.h"
#include "support/fbtest.h"
#include "support/zemdb.h"

namespace {

using namespace fbsynctest;

struct KnownFailure {
  const char* statement;  // as the run prints it
  const char* why;
};

// Statements that fail on this pair today, each with its cause (none now: the
// views over views and the procedure that reads them are rebuilt in order). A
// statement that runs again must leave this table.
const std::vector<KnownFailure> kKnownFailures = {};

// The statements of a run's output that failed.
std::vector<std::string> FailedStatements(const std::string& out) {
  std::vector<std::string> failed;
  std::istringstream in(out);
  std::string last;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("  FAILED: ", 0) == 0)
      failed.push_back(last);
    else if (!l.empty() && l[0] != ' ' && l[0] != '-')
      last = l;
  }
  return failed;
}

// Fails for every failed statement that the table does not hold; returns how
// many known ones failed.
int CheckFailures(const Result& r, std::set<std::string>* seen) {
  int known = 0;
  for (const std::string& s : FailedStatements(r.out)) {
    bool found = false;
    for (const KnownFailure& k : kKnownFailures) found = found || s == k.statement;
    if (found) {
      ++known;
      seen->insert(s);
    } else {
      ADD_FAILURE() << "statement failed: " << s << "\n" << r.out;
    }
  }
  return known;
}

TEST(AccountingDatabase, SyncedByApplyKeepsEveryRowAndConverges) {
  fbtest::TempDir dir;
  const std::string master = dir.file("ref.fdb"), target = dir.file("zem.fdb");
  zemdb::CopyVersion("ref", master);
  zemdb::CopyVersion("old", target);
  // What the update run's maintenance does before the structure is read: the
  // department rows go, so that the new key column can be NOT NULL.
  zemdb::Exec(target, {"delete from dmpb"});
  const TSnapshot before = TakeSnapshot(target);

  std::set<std::string> seen;
  Result first = RunFbSync({"apply", master, target});
  const int knownFirst = CheckFailures(first, &seen);
  EXPECT_EQ(first.exitCode, knownFirst ? 3 : 0) << first.All();

  TSnapshot after;
  ASSERT_NO_THROW(after = TakeSnapshot(target));
  std::vector<std::string> gone;
  for (const std::string& l : LostRows(before, after, &gone)) ADD_FAILURE() << l;
  // Only the table the reference drops goes. TMP_BAOCAO, a global temporary
  // table in the reference, stays ordinary with its rows (a warning, not a
  // re-creation that would lose them).
  EXPECT_EQ(gone, std::vector<std::string>{"HDON_CU"});

  Result second = RunFbSync({"apply", master, target});
  const int knownSecond = CheckFailures(second, &seen);
  Result diff = RunFbSync({"diff", master, target});
  if (knownSecond == 0) {
    EXPECT_EQ(second.exitCode, 0) << second.All();
    EXPECT_EQ(diff.exitCode, 0) << "something left to change:\n" << diff.out;
  }
  for (const KnownFailure& k : kKnownFailures)
    EXPECT_TRUE(seen.count(k.statement)) << k.statement << " runs now: take it out of the table";
  for (const std::string& l : LostRows(before, TakeSnapshot(target))) ADD_FAILURE() << l;
}

}  // namespace
