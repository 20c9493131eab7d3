// The accounting database: the customer's older version synced to the
// reference by fbsync apply keeps every row of every table it still has, and
// a second run has nothing left to do. The statements that cannot run yet are
// listed below with their reason; any other failure fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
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

// What the synced pair still differs in, scripted by nothing: TMP_BAOCAO, a
// global temporary table in the reference, stays an ordinary table with its
// rows, and the columns the reference narrows keep their types on a Firebird 3
// server. diff lists them (exit 2) and has no statement left.
void NothingLeftToScript(const Result& diff) {
  EXPECT_EQ(diff.exitCode, 2) << diff.All();
  EXPECT_TRUE(Contains(diff.err, "Plan: 0 changes to run, ")) << "something left to change:\n"
                                                              << diff.All();
  EXPECT_TRUE(Contains(diff.err,
                       "Not changed (refused): TABLE TMP_BAOCAO: not converted to a global "
                       "temporary table: its rows would be lost"))
      << diff.All();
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
  // The reference decides: HDON_CU goes with its rows.
  Result first = RunFbSync({"apply", master, target, "--allow-data-loss"});
  const int knownFirst = CheckFailures(first, &seen);
  EXPECT_EQ(first.exitCode, knownFirst ? 3 : 4) << first.All();

  TSnapshot after;
  ASSERT_NO_THROW(after = TakeSnapshot(target));
  std::vector<std::string> gone;
  for (const std::string& l : LostRows(before, after, &gone)) ADD_FAILURE() << l;
  // Only the table the reference drops goes. TMP_BAOCAO, a global temporary
  // table in the reference, stays ordinary with its rows (a warning, not a
  // re-creation that would lose them).
  EXPECT_EQ(gone, std::vector<std::string>{"HDON_CU"});

  Result second = RunFbSync({"apply", master, target, "--allow-data-loss"});
  const int knownSecond = CheckFailures(second, &seen);
  Result diff = RunFbSync({"diff", master, target});
  if (knownSecond == 0) {
    EXPECT_EQ(second.exitCode, 4) << second.All();
    NothingLeftToScript(diff);
  }
  for (const KnownFailure& k : kKnownFailures)
    EXPECT_TRUE(seen.count(k.statement)) << k.statement << " runs now: take it out of the table";
  for (const std::string& l : LostRows(before, TakeSnapshot(target))) ADD_FAILURE() << l;
}

// The same pair synced in two steps, as a database administrator would: the
// script written to a file, read, checked and run later. Every statement of
// the file runs, grants and index activations included, and the database
// ends where apply leaves it.
TEST(AccountingDatabase, WrittenScriptRunByExecConverges) {
  fbtest::TempDir dir;
  const std::string master = dir.file("ref.fdb"), target = dir.file("zem.fdb");
  const std::string script = dir.file("sync.sql");
  zemdb::CopyVersion("ref", master);
  zemdb::CopyVersion("old", target);
  zemdb::Exec(target, {"delete from dmpb"});
  Result diff = RunFbSync({"diff", master, target, "-o", script, "--allow-data-loss"});
  ASSERT_EQ(diff.exitCode, 2) << diff.All();
  ASSERT_TRUE(Contains(Slurp(script), "GRANT ")) << "the pair no longer differs in grants";
  Result exec = RunFbSync({"exec", target, script});
  EXPECT_EQ(exec.exitCode, 0) << exec.All();
  EXPECT_TRUE(Contains(exec.out, "GRANT ")) << exec.out;
  NothingLeftToScript(RunFbSync({"diff", master, target}));
}

// ---------------------------------------------------------------------------
// What Firebird's own tool sees: isql-fb -x of the synced database and of the
// reference agree statement for statement, apart from what the script does
// not carry on purpose. Each of those is named here with its reason, as an
// edit that turns the synced database's text into the reference's.

// isql-fb -x of a local database (embedded), standard output only.
std::string IsqlExtract(const std::string& db) {
  const std::string cmd = "ISC_USER=SYSDBA ISC_PASSWORD= isql-fb -x -ch UTF8 '" + db + "' 2>&1";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[8192];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The statements of an isql-fb -x text (";" or "^" at a line end closes one),
// as a sorted list: the order in which isql lists objects follows their
// internal ids, which a re-created view changes.
std::vector<std::string> ExtractStatements(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  std::string cur;
  for (std::string l; std::getline(in, l);) {
    // The database's own file name and its comment.
    if (l.rfind("/* CREATE DATABASE", 0) == 0) continue;
    cur += l + "\n";
    const size_t e = l.find_last_not_of(' ');
    if (e != std::string::npos && (l[e] == ';' || l[e] == '^')) {
      all.push_back(cur);
      cur.clear();
    }
  }
  if (!cur.empty()) all.push_back(cur);
  std::sort(all.begin(), all.end());
  return all;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
    s.replace(p, from.size(), to);
}

struct KnownDifference {
  const char* synced;     // text in the synced database's extract
  const char* reference;  // the reference's text in its place
  const char* why;
};

const std::vector<KnownDifference> kKnownDifferences = {
    // Refused on a Firebird 3 target, each with a comment in the script.
    {"CREATE TABLE TMP_BAOCAO", "CREATE GLOBAL TEMPORARY TABLE TMP_BAOCAO",
     "turning a table into a temporary one would lose its rows"},
    {"CONSTRAINT PK_TMP_BAOCAO PRIMARY KEY (ID));",
     "CONSTRAINT PK_TMP_BAOCAO PRIMARY KEY (ID))\nON COMMIT DELETE ROWS;",
     "the same table's ON COMMIT clause"},
};

TEST(AccountingDatabase, IsqlExtractAgreesWithTheReferenceApartFromNamedRefusals) {
  fbtest::TempDir dir;
  const std::string master = dir.file("ref.fdb"), target = dir.file("zem.fdb");
  zemdb::CopyVersion("ref", master);
  zemdb::CopyVersion("old", target);
  zemdb::Exec(target, {"delete from dmpb"});
  Result apply = RunFbSync({"apply", "--positions", "--allow-data-loss", master, target});
  EXPECT_EQ(apply.exitCode, 4) << apply.All();  // the refusals of NothingLeftToScript

  std::string synced = IsqlExtract(target);
  std::string reference = IsqlExtract(master);
  // Sequences keep the customer's values: data, not structure.
  for (std::string* s : {&synced, &reference}) {
    std::string out;
    std::istringstream in(*s);
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("CREATE GENERATOR ", 0) == 0 && l.find(" START WITH ") != std::string::npos)
        l = l.substr(0, l.find(" START WITH ")) + ";";
      out += l + "\n";
    }
    *s = out;
  }
  for (const KnownDifference& d : kKnownDifferences) {
    EXPECT_TRUE(Contains(synced, d.synced))
        << d.synced << " is gone: take it out of the table (" << d.why << ")";
    ReplaceAll(synced, d.synced, d.reference);
  }
  const std::vector<std::string> a = ExtractStatements(synced), b = ExtractStatements(reference);
  std::vector<std::string> onlySynced, onlyReference;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlySynced));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyReference));
  for (const std::string& s : onlySynced) ADD_FAILURE() << "only in the synced database:\n" << s;
  for (const std::string& s : onlyReference) ADD_FAILURE() << "only in the reference:\n" << s;
  EXPECT_GT(a.size(), 100u);
}

}  // namespace
