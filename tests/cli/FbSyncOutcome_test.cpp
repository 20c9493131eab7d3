// fbsync's plan and outcome on small databases with rows: hazards predicted
// and not run, drops of rows gated by --allow-data-loss, one ALTER TABLE per
// table within the format budget, exit codes that tell whether the target now
// matches, and the JSON document.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "FbSyncProcess.h"
#include "support/fbtest.h"
#include "support/zemdb.h"

namespace {

using fbsynctest::Contains;
using fbsynctest::Result;
using fbsynctest::RunFbSync;

// Gives each test a master and a target database; the tests that loop over cases make their own
// pair per case instead, so each case starts from databases no earlier case has changed.
class FbSyncOutcome : public ::testing::Test {
 protected:
  fbtest::TempDatabase master{"UTF8", 3, "master.fdb"};
  fbtest::TempDatabase target{"UTF8", 3, "target.fdb"};

  // Queries the fixture's target only; the per-case databases are read with zemdb::Scalar and
  // their own path.
  std::string Scalar(const std::string& select) { return zemdb::Scalar(target.path(), select); }
  // Parses without exceptions: output that is not JSON yields a discarded value, and the non-fatal
  // check records the output so the failure shows what fbsync printed.
  nlohmann::json Json(const Result& r) {
    nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.out;
    return j;
  }
};

// The constraint rows of table T of one type.
std::string ConstraintsOf(const char* type) {
  // Builds the count query for one constraint type, e.g. ConstraintsOf("UNIQUE") counts T's UNIQUE
  // constraints; an expected "0" shows the held constraint was never created.
  return std::string(
             "select count(*) from rdb$relation_constraints where rdb$relation_name = 'T' "
             "and rdb$constraint_type = '") +
         type + "'";
}

// One hazard: the master's schema, the target's schema with rows that break the change, and what
// diff, apply and the JSON document must report for it.
struct HazardCase {
  const char* name;
  const char* master;
  const char* target;  // with its rows
  const char* object;  // as listed
  const char* reason;  // with the count
  long rows;
  std::string proof;     // a query on the target after apply ...
  const char* expected;  // ... and its answer: nothing half-made
};

// Each change below fails on the target's rows. Before the plan checked them
// the statements ran and failed (exit 3), and the moved primary key was
// dropped and committed before its replacement failed: a table without one.
TEST_F(FbSyncOutcome, HazardsArePredictedNotRunAndNamedWithTheirRows) {
  // The counts follow the rows: in the unique case the three 7s count as 3 and the two NULLs as
  // none; in the foreign key case only pid 5 counts, as pid 1 exists and NULL refers to nothing;
  // in the CHECK case 0 and -4 count, as NULL does not fail n > 0.
  const HazardCase cases[] = {
      {"primary key moved over duplicates",
       "create table t (id integer not null, code varchar(10) not null, constraint pk_t primary "
       "key (code));",
       "create table t (id integer not null, code varchar(10) not null, constraint pk_t primary "
       "key (id));"
       "insert into t values (1, 'a'); insert into t values (2, 'a'); insert into t values (3, "
       "'b');",
       "PRIMARY KEY PK_T (table T)", "2 rows hold values of (CODE) that other rows hold too", 2,
       "select trim(s.rdb$field_name) from rdb$relation_constraints c join rdb$index_segments s on "
       "s.rdb$index_name = c.rdb$index_name where c.rdb$relation_name = 'T' and "
       "c.rdb$constraint_type = 'PRIMARY KEY'",
       "ID"},
      {"unique key over duplicates",
       "create table t (id integer, u integer, constraint uq_t unique (u));",
       "create table t (id integer, u integer); insert into t values (1, 7); insert into t values "
       "(2, 7); insert into t values (3, 7); insert into t values (4, null); insert into t values "
       "(5, null);",
       "UNIQUE UQ_T (table T)", "3 rows hold values of (U)", 3, ConstraintsOf("UNIQUE"), "0"},
      {"foreign key over orphans",
       "create table p (id integer not null primary key); create table t (id integer, pid "
       "integer, constraint fk_t foreign key (pid) references p (id));",
       "create table p (id integer not null primary key); create table t (id integer, pid "
       "integer); insert into p values (1); insert into t values (1, 1); insert into t values (2, "
       "5); insert into t values (3, null);",
       "FOREIGN KEY FK_T (table T)", "1 row of T refers to rows of P that do not exist", 1,
       ConstraintsOf("FOREIGN KEY"), "0"},
      {"NOT NULL over NULLs", "create table t (id integer, n integer not null);",
       "create table t (id integer, n integer); insert into t values (1, 1); insert into t values "
       "(2, null); insert into t values (3, null);",
       "COLUMN T.N", "not made NOT NULL: 2 rows hold NULL in it", 2,
       "select coalesce(rdb$null_flag, 0) from rdb$relation_fields where rdb$relation_name = 'T' "
       "and rdb$field_name = 'N'",
       "0"},
      {"CHECK its rows break", "create table t (n integer, constraint ck_t check (n > 0));",
       "create table t (n integer); insert into t values (1); insert into t values (0); insert "
       "into t values (-4); insert into t values (null);",
       "CHECK CK_T (table T)", "2 rows of T do not satisfy CHECK (n > 0)", 2,
       ConstraintsOf("CHECK"), "0"},
  };
  for (const HazardCase& c : cases) {
    SCOPED_TRACE(c.name);
    fbtest::TempDatabase m{"UTF8", 3, "master.fdb"};
    fbtest::TempDatabase t{"UTF8", 3, "target.fdb"};
    ASSERT_TRUE(m.RunScript(c.master));
    ASSERT_TRUE(t.RunScript(c.target));
    // The object followed by ": not made" is the prefix that both the diff summary and the apply
    // report carry.
    const std::string listed = std::string(c.object) + ": not made";

    // Predicted by diff: in the script's summary and on standard error.
    Result r = RunFbSync({"diff", m.path(), t.path()});
    // Diff exits 2 although its script leaves the hazard out: a held change still counts as a
    // difference.
    EXPECT_EQ(r.exitCode, 2) << r.All();
    EXPECT_TRUE(Contains(r.out, "/* Not changed (hazard): " + listed)) << r.out;
    EXPECT_TRUE(Contains(r.err, c.reason)) << r.err;

    // Not run by apply, and named with the count.
    r = RunFbSync({"apply", m.path(), t.path()});
    // Exit 4 (the target still differs) rather than 3: the held statement was never sent.
    EXPECT_EQ(r.exitCode, 4) << r.All();
    EXPECT_TRUE(Contains(r.out, "Not changed (hazard): " + listed)) << r.out;
    EXPECT_TRUE(Contains(r.out, c.reason)) << r.out;
    // No FAILED line shows that no statement was run and rejected.
    EXPECT_FALSE(Contains(r.out, "FAILED")) << r.out;
    // For the primary key the proof reads the key's column, which must still be ID, so the old key
    // stayed in place; for the others it shows the constraint or the NOT NULL flag is absent.
    EXPECT_EQ(zemdb::Scalar(t.path(), c.proof), c.expected);

    // A diff after the apply still meets the same hazard, since the apply left those rows and that
    // object as they were.
    r = RunFbSync({"diff", m.path(), t.path(), "--format", "json"});
    nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.out;
    // Exactly one refused entry: each case's master differs from its target only in the held
    // change, and rows must equal the count in the reason.
    ASSERT_EQ(j["refused"].size(), 1u) << r.out;
    EXPECT_EQ(j["refused"][0]["kind"], "hazard");
    EXPECT_EQ(j["refused"][0]["object"], c.object);
    EXPECT_EQ(j["refused"][0]["rows"], c.rows);
  }
}

// A hazard is judged on the rows of each run: once the duplicate code is repaired, the same apply
// moves the key.
TEST_F(FbSyncOutcome, ARepairedTargetTakesTheHeldKeyAndConverges) {
  ASSERT_TRUE(master.RunScript(
      "create table t (id integer not null, code varchar(10) not null, constraint pk_t primary "
      "key (code));"));
  ASSERT_TRUE(target.RunScript(
      "create table t (id integer not null, code varchar(10) not null, constraint pk_t primary "
      "key (id)); insert into t values (1, 'a'); insert into t values (2, 'a');"));
  // With CODE 'a' in both rows, moving the key to CODE is held: exit 4.
  EXPECT_EQ(RunFbSync({"apply", master.path(), target.path()}).exitCode, 4);
  // The codes are now 'a' and 'b', so no row shares a CODE value and the move has nothing to
  // refuse.
  zemdb::Exec(target.path(), {"update t set code = 'b' where id = 2"});
  Result r = RunFbSync({"apply", master.path(), target.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  EXPECT_TRUE(Contains(r.out, "The target now matches the master.")) << r.out;
  // A diff exit of 0 confirms that the moved key left no difference behind.
  EXPECT_EQ(RunFbSync({"diff", master.path(), target.path()}).exitCode, 0);
}

// One drop that would lose rows: the master that leads to it, the message naming it, and two
// queries that tell a kept object from a dropped one.
struct LossCase {
  const char* name;
  const char* master;
  const char* object;
  const char* reason;
  const char* rowsLeft;  // the query whose answer shows the rows are there
  const char* dropped;   // the query whose answer is 0 once it is dropped
};

TEST_F(FbSyncOutcome, RowsAreDroppedOnlyWithAllowDataLoss) {
  // The target: table A with a column holding a value, table GONE with two
  // rows, table V with a row that master has as a view, and EMPTY_T, EMPTY_C
  // that hold nothing.
  const char* targetSql =
      "create table a (id integer, oldc integer, empty_c integer);"
      "insert into a values (1, 5, null); insert into a values (2, null, null);"
      "create table gone (x integer); insert into gone values (1); insert into gone values (2);"
      "create table v (id integer); insert into v values (1);"
      "create table empty_t (x integer);";
  // No master has EMPTY_T or EMPTY_C, so every case also checks that drops losing nothing run
  // without the flag; each differs in one object holding rows: GONE with 2, OLDC with a 5 in 1
  // row, V with 1.
  const LossCase cases[] = {
      {"a table", "create table a (id integer, oldc integer); create table v (id integer);",
       "TABLE GONE", "not dropped: it holds 2 rows; --allow-data-loss drops it",
       "select count(*) from gone",
       "select count(*) from rdb$relations where rdb$relation_name = 'GONE'"},
      {"a column renamed in master",
       "create table a (id integer, newc integer); create table gone (x integer); create table "
       "v (id integer);",
       "COLUMN A.OLDC", "not dropped: it holds values in 1 row", "select sum(oldc) from a",
       "select count(*) from rdb$relation_fields where rdb$relation_name = 'A' and "
       "rdb$field_name = 'OLDC'"},
      {"a table turned into a view",
       "create table a (id integer, oldc integer); create table gone (x integer); create view v "
       "(id) as select id from a;",
       "TABLE V", "not replaced by the view V: it holds 1 row", "select count(*) from v",
       "select count(*) from rdb$relations where rdb$relation_name = 'V' and rdb$view_blr is "
       "null"},
  };
  for (const LossCase& c : cases) {
    SCOPED_TRACE(c.name);
    fbtest::TempDatabase m{"UTF8", 3, "master.fdb"};
    fbtest::TempDatabase t{"UTF8", 3, "target.fdb"};
    ASSERT_TRUE(m.RunScript(c.master));
    ASSERT_TRUE(t.RunScript(targetSql));

    // Without the flag: kept, named with the rows, exit 4; the empty ones go.
    Result r = RunFbSync({"apply", m.path(), t.path()});
    // Exit 4, not 0: the gated drop leaves the target different while the rest of the plan is
    // applied.
    EXPECT_EQ(r.exitCode, 4) << r.All();
    EXPECT_TRUE(Contains(r.out, std::string("Not changed (gated): ") + c.object + ": " + c.reason))
        << r.out;
    // The rows are still there: 2 in GONE, 5 as the sum of OLDC, 1 in V.
    EXPECT_NE(zemdb::Scalar(t.path(), c.rowsLeft), "0");
    // A count of 1 means the object stays; the V query counts V only as a table, so 1 means it was
    // not replaced by the view.
    EXPECT_EQ(zemdb::Scalar(t.path(), c.dropped), "1");
    // EMPTY_T held no rows, so it is dropped in the same run that holds the gated drop.
    EXPECT_EQ(zemdb::Scalar(t.path(),
                            "select count(*) from rdb$relations where "
                            "rdb$relation_name = 'EMPTY_T'"),
              "0");
    // EMPTY_C holds NULL in both rows of A, which counts as no values, so the column goes without
    // the flag.
    EXPECT_EQ(zemdb::Scalar(t.path(),
                            "select count(*) from rdb$relation_fields where "
                            "rdb$relation_name = 'A' and rdb$field_name = 'EMPTY_C'"),
              "0");

    // With it: dropped, and the target matches.
    r = RunFbSync({"apply", m.path(), t.path(), "--allow-data-loss"});
    // With --allow-data-loss the same plan drops the rows, and the apply exits 0.
    EXPECT_EQ(r.exitCode, 0) << r.All();
    EXPECT_EQ(zemdb::Scalar(t.path(), c.dropped), "0");
    // A diff exit of 0 confirms that nothing else remained between master and target.
    EXPECT_EQ(RunFbSync({"diff", m.path(), t.path()}).exitCode, 0);
  }
}

// A table that has used 252 of its 255 formats: each ALTER TABLE of its
// columns uses one, so five separate ones fail at the fourth ("too many
// versions"); one ALTER TABLE with five clauses uses one. The columns arrive
// in the master's order, so none is moved (each move would use a format).
TEST_F(FbSyncOutcome, ATableNearItsFormatLimitTakesFiveColumnsInOneAlterTable) {
  std::string sql = "create table f (id integer);";
  // Each pass uses two formats, so 125 passes take F from format 1 to 251, and adding Y makes 252,
  // as asserted below.
  for (int i = 0; i < 125; ++i) sql += "alter table f add x integer; alter table f drop x;";
  sql += "alter table f add y integer; insert into f (id, y) values (1, 2);";
  ASSERT_TRUE(target.RunScript(sql));
  const std::string format = "select rdb$format from rdb$relations where rdb$relation_name = 'F'";
  ASSERT_EQ(Scalar(format), "252");
  ASSERT_TRUE(master.RunScript(
      "create table f (id integer, y integer, a integer, b varchar(10), c integer, d integer, e "
      "integer);"));

  // The master keeps ID and Y first and adds A to E after them, so the plan is five ADD clauses in
  // one statement with no column moved.
  Result r = RunFbSync({"diff", master.path(), target.path()});
  EXPECT_EQ(r.exitCode, 2) << r.All();
  EXPECT_TRUE(Contains(r.out,
                       "ALTER TABLE F ADD A INTEGER,\n  ADD B VARCHAR(10),\n  ADD C INTEGER,"
                       "\n  ADD D INTEGER,\n  ADD E INTEGER;"))
      << r.out;
  r = RunFbSync({"apply", master.path(), target.path()});
  EXPECT_EQ(r.exitCode, 0) << r.All();
  // 252 + 1 = 253: the five clauses used a single format.
  EXPECT_EQ(Scalar(format), "253");
  // The row inserted before the ALTER still holds its values.
  EXPECT_EQ(Scalar("select count(*) from f where id = 1 and y = 2"), "1");
  EXPECT_EQ(RunFbSync({"diff", master.path(), target.path()}).exitCode, 0);

  // Two more formats used: the next change does not fit and is refused with
  // the reason; nothing is run.
  zemdb::Exec(target.path(), {"alter table f add z1 integer", "alter table f drop z1"});
  // 253 plus one ADD and one DROP makes 255, leaving none free.
  ASSERT_EQ(Scalar(format), "255");
  // A third master adds column G to the master above, so the next plan needs one new format.
  fbtest::TempDatabase more{"UTF8", 3, "more.fdb"};
  ASSERT_TRUE(more.RunScript(
      "create table f (id integer, y integer, a integer, b varchar(10), c integer, d integer, e "
      "integer, g integer);"));
  r = RunFbSync({"apply", more.path(), target.path()});
  // The change is held as a hazard before anything runs, so exit 4 and no FAILED line rather than
  // a failed statement.
  EXPECT_EQ(r.exitCode, 4) << r.All();
  EXPECT_TRUE(Contains(r.out,
                       "Not changed (hazard): TABLE F: its columns are not changed: the "
                       "change needs 1 new format and only 0 of its 255 are left (a backup "
                       "and restore of the database renews them)"))
      << r.out;
  EXPECT_FALSE(Contains(r.out, "FAILED")) << r.out;
}

// Differences the comparison does not script count: diff exits 2, apply 4.
TEST_F(FbSyncOutcome, RefusedChangesAreDifferences) {
  // Each pair is master, then target: VARCHAR(20) narrowed to VARCHAR(5), and VARCHAR(20) turned
  // into INTEGER, both over a row of text.
  const char* cases[][2] = {
      {"create table t (c varchar(5));", "create table t (c varchar(20));"},
      {"create table t (c integer);", "create table t (c varchar(20));"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    fbtest::TempDatabase m{"UTF8", 3, "master.fdb"};
    fbtest::TempDatabase t{"UTF8", 3, "target.fdb"};
    ASSERT_TRUE(m.RunScript(c[0]));
    // 'abcdefgh' has 8 characters, more than VARCHAR(5) holds, and is not an integer.
    ASSERT_TRUE(t.RunScript(std::string(c[1]) + "insert into t values ('abcdefgh');"));
    Result r = RunFbSync({"diff", m.path(), t.path()});
    EXPECT_EQ(r.exitCode, 2) << r.All();
    // Diff names the refusal on standard error; apply names it on standard output.
    EXPECT_TRUE(Contains(r.err, "Not changed (refused): COLUMN T.C: stays VARCHAR(20)")) << r.err;
    r = RunFbSync({"apply", m.path(), t.path()});
    EXPECT_EQ(r.exitCode, 4) << r.All();
    EXPECT_TRUE(Contains(r.out, "Not changed (refused): COLUMN T.C: stays VARCHAR(20)")) << r.out;
    // The value reads back unchanged: the column kept its type and its row.
    EXPECT_EQ(zemdb::Scalar(t.path(), "select c from t"), "abcdefgh");
  }
}

// The target holds u = 1 in two rows and has no table N, so N is a plain change and the unique
// constraint is a hazard over 2 rows.
TEST_F(FbSyncOutcome, JsonDocumentsOfDiffApplyAndExec) {
  ASSERT_TRUE(master.RunScript(
      "create table t (id integer, u integer, constraint uq_t unique (u)); create table n (x "
      "integer);"));
  ASSERT_TRUE(target.RunScript(
      "create table t (id integer, u integer); insert into t values (1, 1); insert into t values "
      "(2, 1);"));

  Result r = RunFbSync({"diff", master.path(), target.path(), "--format", "json"});
  EXPECT_EQ(r.exitCode, 2) << r.All();
  nlohmann::json j = Json(r);
  EXPECT_EQ(j["command"], "diff");
  // Only N is listed as a change; the held constraint goes into refused.
  ASSERT_EQ(j["changes"].size(), 1u) << r.out;
  EXPECT_EQ(j["changes"][0]["kind"], "table");
  EXPECT_EQ(j["changes"][0]["name"], "N");
  EXPECT_EQ(j["changes"][0]["action"], "create");
  EXPECT_TRUE(Contains(j["changes"][0]["statements"][0].get<std::string>(), "CREATE TABLE N"));
  EXPECT_EQ(j["refused"][0]["object"], "UNIQUE UQ_T (table T)");
  EXPECT_TRUE(Contains(j["script"].get<std::string>(), "CREATE TABLE N")) << r.out;
  EXPECT_EQ(j["exitCode"], 2);

  r = RunFbSync({"apply", master.path(), target.path(), "--format", "json"});
  EXPECT_EQ(r.exitCode, 4) << r.All();
  j = Json(r);
  EXPECT_EQ(j["command"], "apply");
  // Apply runs only CREATE TABLE N, which succeeds, so failed is 0, yet the exit is 4 because the
  // refusal remains.
  ASSERT_EQ(j["statements"].size(), 1u) << r.out;
  EXPECT_EQ(j["statements"][0]["ok"], true);
  EXPECT_EQ(j["failed"], 0);
  // stillDiffers holds what remains after the apply: no changes, and the same refusal with its 2
  // rows.
  EXPECT_EQ(j["stillDiffers"]["changes"].size(), 0u);
  EXPECT_EQ(j["stillDiffers"]["refused"][0]["rows"], 2);
  EXPECT_EQ(j["exitCode"], 4);

  // The first statement names a missing table and the second is valid, so the run shows whether
  // exec goes on after a failure.
  const std::string script = target.dir().file("failing.sql");
  std::ofstream(script) << "ALTER TABLE NO_SUCH_TABLE ADD X INTEGER;\nCREATE TABLE AFTER_F (I "
                           "INTEGER);\n";
  r = RunFbSync({"exec", target.path(), script, "--format", "json"});
  EXPECT_EQ(r.exitCode, 3) << r.All();
  j = Json(r);
  EXPECT_EQ(j["command"], "exec");
  // Both statements are reported: the first one's failure did not stop the second, and that one
  // failure gives exit 3.
  ASSERT_EQ(j["statements"].size(), 2u) << r.out;
  EXPECT_EQ(j["statements"][0]["ok"], false);
  EXPECT_TRUE(Contains(j["statements"][0]["error"].get<std::string>(), "NO_SUCH_TABLE")) << r.out;
  EXPECT_EQ(j["statements"][1]["ok"], true);
  EXPECT_EQ(j["failed"], 1);
  EXPECT_EQ(j["exitCode"], 3);
}

// Checks only that each option and exit-code phrase appears in the help text, not where it
// appears.
TEST(FbSyncOutcomeHelp, HelpListsTheExitCodesAndTheNewOptions) {
  Result r = RunFbSync({"--help"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const char* s : {"--allow-data-loss", "--format", "Exit codes:", "no difference at all",
                        "still differs", "128+N", "statements failed"})
    EXPECT_TRUE(Contains(r.out, s)) << s << "\n" << r.out;
}

}  // namespace
