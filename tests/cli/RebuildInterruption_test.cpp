// A column rebuilt on a Firebird 3 target (a narrower string, an INTEGER
// becoming SMALLINT) with many rows, fbsync apply killed with SIGKILL after
// each statement of the rebuild: at every point either the old column or the
// new one holds every value, and the next run finishes the rebuild.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "FbSyncProcess.h"
#include "support/fbtest.h"
#include "support/zemdb.h"

namespace {

using namespace fbsynctest;

const char* kMaster = R"(
create table big (id integer not null primary key, name varchar(20), qty smallint default 0,
  note varchar(40));
create index ix_big_name on big (name);
create view v_big (id, qty) as select id, qty from big;
)";

// 120,000 rows: the copy of each column takes two statements.
const char* kTarget = R"(
create table big (id integer not null primary key, name varchar(60), qty integer default 0,
  note varchar(40));
create index ix_big_name on big (name);
create view v_big (id, qty) as select id, qty from big;
commit;
set term ^;
execute block as
declare i integer = 1;
begin
  while (i <= 120000) do
  begin
    insert into big values (:i, iif(mod(:i, 7) = 0, null, 'name ' || :i), mod(:i, 30000) - 15000,
      'note ' || :i);
    i = i + 1;
  end
end^
set term ;^
)";

// The values of a column tied to their rows: their count and a sum of hashes.
std::string Digest(const std::string& db, const std::string& column) {
  return zemdb::Scalar(db, "select count(" + column + ") || ':' || sum(mod(hash(id || ':' || " +
                               column + "), 1000000007)) from big");
}

bool HasColumn(const std::string& db, const std::string& column) {
  return zemdb::Scalar(db,
                       "select count(*) from rdb$relation_fields where rdb$relation_name = 'BIG' "
                       "and rdb$field_name = '" +
                           column + "'") == "1";
}

// The column's values are all in it, or, while it is being rebuilt, all in
// the new column.
void ExpectValuesHeld(const std::string& db, const std::string& column, const std::string& want) {
  const std::string rebuilt = "RB$" + column;
  const bool old = HasColumn(db, column), fresh = HasColumn(db, rebuilt);
  ASSERT_TRUE(old || fresh) << column << " and " << rebuilt << " are both gone";
  const bool inOld = old && Digest(db, column) == want;
  const bool inNew = fresh && Digest(db, rebuilt) == want;
  EXPECT_TRUE(inOld || inNew) << column << " holds " << (old ? Digest(db, column) : "-") << ", "
                              << rebuilt << " " << (fresh ? Digest(db, rebuilt) : "-")
                              << ", wanted " << want;
}

// The statements a run printed.
std::vector<std::string> StatementLines(const std::string& out) {
  std::vector<std::string> r;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    if (!l.empty() && l[0] != ' ' && l[0] != '-' && !Contains(l, "statement(s) failed") &&
        !Contains(l, "Nothing to change"))
      r.push_back(l);
  return r;
}

TEST(RebuildInterrupted, KilledAtEachStatementOfARebuildKeepsEveryValueAndTheNextRunFinishes) {
  fbtest::TempDir dir;
  fbtest::TempDatabase master("UTF8", 3, "master.fdb");
  fbtest::TempDatabase pristine("UTF8", 3, "target.fdb");
  ASSERT_TRUE(master.RunScript(kMaster));
  ASSERT_TRUE(pristine.RunScript(kTarget));
  const std::string name = Digest(pristine.path(), "name");
  const std::string qty = Digest(pristine.path(), "qty");
  const std::string note = Digest(pristine.path(), "note");
  ASSERT_EQ(name.substr(0, name.find(':')), "102858");

  auto fresh = [&](const std::string& file) {
    const std::string p = dir.file(file);
    std::filesystem::copy_file(pristine.path(), p,
                               std::filesystem::copy_options::overwrite_existing);
    return p;
  };
  auto expectConverged = [&](const std::string& t) {
    Result again = RunFbSync({"apply", master.path(), t});
    EXPECT_EQ(again.exitCode, 0) << again.All();
    Result diff = RunFbSync({"diff", master.path(), t});
    EXPECT_EQ(diff.exitCode, 0) << "something left to change:\n" << diff.All();
    EXPECT_EQ(Digest(t, "name"), name);
    EXPECT_EQ(Digest(t, "qty"), qty);
    EXPECT_EQ(Digest(t, "note"), note);
    EXPECT_FALSE(HasColumn(t, "RB$NAME") || HasColumn(t, "RB$QTY"));
  };

  // The whole run: which of its statements belong to the rebuilds.
  const std::string full = fresh("full.fdb");
  Result r = RunFbSync({"apply", master.path(), full});
  ASSERT_EQ(r.exitCode, 0) << r.All();
  const std::vector<std::string> lines = StatementLines(r.out);
  std::vector<size_t> nameSteps, qtySteps;  // the statement numbers of each rebuild
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("BIG (NAME)", 0) == 0) nameSteps.push_back(i + 1);
    if (lines[i].rfind("BIG (QTY)", 0) == 0) qtySteps.push_back(i + 1);
  }
  // Add, position, two copies, the guarded drop, the rename (and for QTY its
  // default).
  ASSERT_EQ(nameSteps.size(), 6u) << r.out;
  ASSERT_EQ(qtySteps.size(), 7u) << r.out;

  // After a batch of the copy (the new column holds part of the values), after
  // the old column is dropped (only the new one holds them), after the rename;
  // and in the second column's rebuild after its last copy (both hold them).
  const std::vector<size_t> kills{nameSteps[2], nameSteps[4], nameSteps[5], qtySteps[3]};
  for (size_t k : kills) {
    SCOPED_TRACE("killed after statement " + std::to_string(k) + " (" + lines[k - 1] + ")");
    const std::string t = fresh("k" + std::to_string(k) + ".fdb");
    Result killed =
        RunFbSync({"apply", master.path(), t}, {"FBSYNC_TEST_KILL_AFTER=" + std::to_string(k)});
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.All();
    ExpectValuesHeld(t, "NAME", name);
    ExpectValuesHeld(t, "QTY", qty);
    EXPECT_EQ(Digest(t, "note"), note);
    expectConverged(t);
  }
}

}  // namespace
