// The data maintenance of the customer database, run on real Firebird databases
// built from the accounting database scripts in data/, and checked by reading
// the databases afterwards.
#include "app/upDataMaint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/upzInstall.h"
#include "support/zemdb.h"

using namespace upztest;
namespace fs = std::filesystem;

namespace {

using zemdb::Exec;
using zemdb::Rows;
using zemdb::Scalar;
using zemdb::TRows;

// The window's target components, as the window holds them.
struct TTarget {
  TFbDatabase CnnD;
  TFbTransaction trans;
  TFbStatement sql;
  TFbDataSet qGetMaxID;
  TFbDataSet qMAXIDSEQDB;
  TFbStoredProc sp;
  TFbDataSet q;
  TTargetComponents Components() {
    return TTargetComponents{CnnD, trans, sql, qGetMaxID, qMAXIDSEQDB, sp, q};
  }
  explicit TTarget(const std::string& dbName) {
    SetupTargetComponents(Components());
    CnnD.SetDBName(dbName);
  }
};

class DataMaint : public ::testing::Test {
 protected:
  // An installation folder with DATA/ZEM.FDB copied from a template.
  std::string Install(const std::string& version) {
    // Each call copies the template of the given version over the same DATA/ZEM.FDB inside this
    // test's folder, so the tests that loop call it once per case and every case starts from a
    // fresh copy.
    const std::string db = dir_ / "DATA/ZEM.FDB";
    zemdb::CopyVersion(version, db);
    return db;
  }

  // AppPath ends with a slash and ServerPath is its DATA/ folder. The journal texts the tests
  // expect name the standard as ServerPath followed by CHUAN.FDB.
  TMaintenanceContext Context(int year) {
    TMaintenanceContext ctx;
    ctx.Year = year;
    ctx.AppPath = dir_.Path() + "/";
    ctx.ServerPath = dir_.Path() + "/DATA/";
    // The callback appends to log_, so within one test the lines of every run pile up in order.
    // The looping tests that run more than once never check log_.
    ctx.Log = [this](const std::string& line) { log_.push_back(line); };
    return ctx;
  }

  // Builds a new target for each run and requires that a run which ends without an exception
  // leaves the connection closed.
  void RunMaintenance(const std::string& db, int year) {
    TTarget t(db);
    RunDataMaintenance(t.Components(), Context(year));
    EXPECT_FALSE(t.CnnD.Connected());
  }

  TTempDir dir_;
  std::vector<std::string> log_;
};

// ---------------------------------------------------------------------------

TEST_F(DataMaint, OldCustomerDatabaseIsRepairedAndBothYearsOpened) {
  const std::string db = Install("old");
  RunMaintenance(db, 2026);

  // Only the current year's standard check appears in the log. The journal below still records a
  // check line for each of the two years.
  EXPECT_EQ(log_, (std::vector<std::string>{"Kiểm tra cấu trúc xong!", "Tạo năm 2026",
                                            "Kiểm tra chuẩn năm 2026", "Tạo năm 2025",
                                            "Đã thực hiện xong!"}));
  // Sources removed, skins reset.
  EXPECT_EQ(
      Scalar(db, "select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_SOURCE is not null"),
      "0");
  // Triggers with RDB$SYSTEM_FLAG set are Firebird's own and are left out. The coalesce makes a
  // null flag count as a user trigger.
  EXPECT_EQ(Scalar(db,
                   "select count(*) from RDB$TRIGGERS where RDB$TRIGGER_SOURCE is not null and "
                   "coalesce(RDB$SYSTEM_FLAG, 0) = 0"),
            "0");
  // Skin rows are kept, two of them, and only their SKIN_FILE is cleared.
  EXPECT_EQ(Scalar(db, "select count(*) from SKIN where SKIN_FILE is not null"), "0");
  EXPECT_EQ(Scalar(db, "select count(*) from SKIN"), "2");
  // G_ID was 1500 while HDON_CU used 3002 (TMP_BAOCAO's 900001 does not count):
  // it was restarted before PNAMMOI copied the 16 accounts of 2025 into 2026.
  EXPECT_EQ(Rows(db, "select count(*), min(ID), max(ID) from CDTK where NAM = 2026"),
            (TRows{{"16", "3003", "3018"}}));
  // Both the run's year and the year before it are now in NAMTC.
  EXPECT_EQ(Rows(db, "select NAM from NAMTC order by NAM"), (TRows{{"2025"}, {"2026"}}));
  // This is the path of the standard as the journal spells it, ServerPath plus CHUAN.FDB.
  const std::string standard = dir_.Path() + "/DATA/CHUAN.FDB";
  // Only journal rows after ID 2 are compared, so rows with ID 1 or 2 do not affect the check.
  EXPECT_EQ(Rows(db, "select NOI_DUNG from NHATKY where ID > 2 order by ID"),
            (TRows{{"Mở năm 2026"},
                   {"Kiểm tra chuẩn năm 2026: 16 tài khoản, chuẩn " + standard},
                   {"Mở năm 2025"},
                   {"Kiểm tra chuẩn năm 2025: 16 tài khoản, chuẩn " + standard}}));
}

// Whether the sources stay depends on main.pas in the application folder being a regular file. A
// folder of that name behaves as if no marker were there.
TEST_F(DataMaint, MarkerFileKeepsProcedureAndTriggerSources) {
  const std::string procs =
      "select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_SOURCE is not null";
  const std::string trigs =
      "select count(*) from RDB$TRIGGERS where RDB$TRIGGER_SOURCE is not null and "
      "coalesce(RDB$SYSTEM_FLAG, 0) = 0";
  struct TCase {
    const char* what;
    bool folder;  // main.pas is a folder, not a file
    bool kept;
  } cases[] = {{"marker file", false, true}, {"a folder of that name is no marker", true, false}};
  // The install folder dir_ is shared by the cases, but each case installs a fresh "old" database.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string db = Install("old");
    const std::string procsBefore = Scalar(db, procs), trigsBefore = Scalar(db, trigs);
    // The template must hold sources to begin with, or a count of "0" afterwards would not show
    // that anything was removed.
    ASSERT_NE(procsBefore, "0");
    ASSERT_NE(trigsBefore, "0");
    // Removes what the previous case left at main.pas, file or folder, before the case creates its
    // own.
    fs::remove_all(dir_ / "main.pas");
    if (c.folder)
      fs::create_directories(dir_ / "main.pas");
    else
      WriteFile(dir_ / "main.pas", "unit main;");
    RunMaintenance(db, 2026);
    // With the marker the counts are unchanged from before the run; without it they drop to zero.
    EXPECT_EQ(Scalar(db, procs), c.kept ? procsBefore : "0");
    EXPECT_EQ(Scalar(db, trigs), c.kept ? trigsBefore : "0");
    // Skins are reset in both cases; the marker protects only procedure and trigger sources.
    EXPECT_EQ(Scalar(db, "select count(*) from SKIN where SKIN_FILE is not null"), "0");
  }
}

// On the "ref" structure only values that are empty or all spaces become NULL. Any value holding
// another character is kept exactly, surrounding spaces included, as " 131 " shows.
TEST_F(DataMaint, OnlyBlankGroupCodesBecomeNull) {
  const std::string db = Install("ref");
  // Each row holds the same value in the three group columns.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"'   '", "<null>"},  {"''", "<null>"}, {"NULL", "<null>"},
      {"' 131 '", " 131 "}, {"'1'", "1"},     {"'  x'", "  x"},
  };
  // Row i gets ID i+1, year 2020 and a distinct SO_TK of 100+i; for example the fourth case
  // becomes ID 4, SO_TK '103'. Each value is pasted into the SQL as written, so NULL goes in as a
  // real null.
  std::vector<std::string> inserts;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string v = cases[i].first;
    inserts.push_back(
        "insert into CDTK (ID, NAM, SO_TK, CAP, NHOM_SO1, NHOM_SO2, NHOM_SO3) values (" +
        std::to_string(i + 1) + ", 2020, '" + std::to_string(100 + i) + "', 1, " + v + ", " + v +
        ", " + v + ")");
  }
  Exec(db, inserts);
  RunMaintenance(db, 2026);
  // Rows reports a SQL null as "<null>", as the NULL case expects.
  const TRows rows = Rows(db, "select NHOM_SO1, NHOM_SO2, NHOM_SO3 from CDTK order by ID");
  // The run must not add or remove CDTK rows, so row i still lines up with case i.
  ASSERT_EQ(rows.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    EXPECT_EQ(rows[i], (std::vector<std::string>(3, cases[i].second)));
  }
}

// ---------------------------------------------------------------------------
// The key sequence G_ID against the highest key in use.

struct TSequenceCase {
  const char* name;
  std::vector<std::string> setup;  // run on the reference structure (empty tables)
  std::int64_t sequence;           // G_ID before
  std::int64_t expected;           // G_ID after
};

// Lets gtest print a parameter as its name instead of its bytes.
void PrintTo(const TSequenceCase& c, std::ostream* os) {
  *os << c.name;
}

// A table that would count if its name, columns and key allowed it.
std::vector<std::string> Candidate(const std::string& table, const std::string& columns,
                                   const std::string& key, const std::string& value) {
  // For example, Candidate("KHO", "ID DM_ID not null, NAM DM_NAM", "ID", "9000") creates KHO with
  // the primary key PK_KHO on ID and inserts one row with ID 9000. Whether 9000 then raises G_ID
  // shows whether such a table counts.
  return {"create table " + table + " (" + columns + ", constraint PK_" + table + " primary key (" +
              key + "))",
          "insert into " + table + " (" + key + ") values (" + value + ")"};
}

// Joins the statement lists in the given order, so tables are created before the rows inserted
// into them.
std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The base setup shared by most cases: the highest counted key is 250 in DM, and 120 in DMKH is
// lower. The repair therefore takes the maximum over all counted tables, not the first one found.
const std::vector<std::string> kKey250 = {
    "insert into DM (ID, NAM, MA) values (250, 2025, 'X')",
    "insert into DMKH (ID, NAM, MA_KH) values (120, 2025, 'KH')",
};

class SequenceRepair : public DataMaint, public ::testing::WithParamInterface<TSequenceCase> {};

TEST_P(SequenceRepair, RestartsOnlyWhenBehindTheHighestCountedKey) {
  const TSequenceCase& c = GetParam();
  const std::string db = Install("ref");
  std::vector<std::string> setup = c.setup;
  // The restart runs last, after every insert, so G_ID holds exactly the case's starting value
  // when the maintenance begins.
  setup.push_back("alter sequence G_ID restart with " + std::to_string(c.sequence));
  Exec(db, setup);
  // DM holds no row for 1990 or 1989, so no year is opened. Only the key sequence is at stake, and
  // the log holds just the two framing lines.
  RunMaintenance(db, 1990);
  // gen_id with an increment of 0 reads G_ID without moving it.
  EXPECT_EQ(Scalar(db, "select gen_id(G_ID, 0) from RDB$DATABASE"), std::to_string(c.expected));
  EXPECT_EQ(log_, (std::vector<std::string>{"Kiểm tra cấu trúc xong!", "Đã thực hiện xong!"}));
}

// G_ID is raised to the highest counted key only when it is below it, and a negative value becomes
// 0 even with empty tables. A key of 5000000000 lies above 2147483647, so the value must survive
// as 64 bits. A table counts only with a one-column primary key of domain DM_ID that no foreign
// key uses and a column NAM. Its name must not start with IBE$, IMP, UNIDAC or TMP, though
// TEMP_CTU counts. Quoted names count as stored, while views and non-key columns never count.
INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceRepair,
    ::testing::Values(
        TSequenceCase{"BehindIsRestartedWithTheHighestKey", kKey250, 100, 250},
        TSequenceCase{"AheadIsLeftAlone", kKey250, 300, 300},
        TSequenceCase{"EqualIsLeftAlone", kKey250, 250, 250},
        TSequenceCase{"EmptyTablesGiveZero", {}, 0, 0},
        TSequenceCase{"NegativeIsRestartedWithZero", {}, -5, 0},
        TSequenceCase{"AboveTheSignedIntRange",
                      {"insert into CTU (ID, NAM, NGAY, TK_NO, TK_CO) values "
                       "(5000000000, 2025, '2025-01-01', '111', '131')"},
                      7,
                      5000000000LL},
        TSequenceCase{
            "PrefixIBE",
            Concat({kKey250, Candidate("IBE$LOG", "ID DM_ID not null, NAM DM_NAM", "ID", "9000")}),
            100, 250},
        TSequenceCase{
            "PrefixIMP",
            Concat({kKey250, Candidate("IMP_CTU", "ID DM_ID not null, NAM DM_NAM", "ID", "9000")}),
            100, 250},
        TSequenceCase{"PrefixUNIDAC",
                      Concat({kKey250, Candidate("UNIDAC_LOG", "ID DM_ID not null, NAM DM_NAM",
                                                 "ID", "9000")}),
                      100, 250},
        TSequenceCase{
            "PrefixTMP",
            Concat({kKey250, Candidate("TMPCTU", "ID DM_ID not null, NAM DM_NAM", "ID", "9000")}),
            100, 250},
        TSequenceCase{
            "LowerCasePrefixCounts",
            Concat({kKey250, Candidate("TEMP_CTU", "ID DM_ID not null, NAM DM_NAM", "ID", "9000")}),
            100, 9000},
        TSequenceCase{
            "NoYearColumn",
            Concat({kKey250, Candidate("KHO", "ID DM_ID not null, NAM_TC DM_NAM", "ID", "9000")}),
            100, 250},
        TSequenceCase{
            "KeyNotOfDomainDM_ID",
            Concat({kKey250, Candidate("KHO", "ID bigint not null, NAM DM_NAM", "ID", "9000")}),
            100, 250},
        TSequenceCase{
            "KeyAlsoInAForeignKey",
            Concat({kKey250,
                    {"insert into NHATKY (ID, NOI_DUNG) values (9000, 'x')"},
                    Candidate("NHATKY_NAM", "ID DM_ID not null references NHATKY (ID), NAM DM_NAM",
                              "ID", "9000")}),
            100, 250},
        TSequenceCase{"NonKeyColumnsDoNotCount",
                      Concat({kKey250,
                              {"create table KHO (ID DM_ID not null primary key, NAM DM_NAM, "
                               "REF_ID DM_ID)",
                               "insert into KHO (ID, NAM, REF_ID) values (1, 2025, 9000)"}}),
                      100, 250},
        // Names that need quotes are read as the catalogue holds them.
        TSequenceCase{"QuotedNamesCount",
                      Concat({kKey250,
                              {"create table \"Chứng từ mới\" (\"id\" DM_ID not null primary "
                               "key, NAM DM_NAM)",
                               "insert into \"Chứng từ mới\" (\"id\") values (9000)"}}),
                      100, 9000},
        TSequenceCase{"QuoteInsideAName",
                      Concat({kKey250,
                              {"create table \"KHO\"\"2\" (ID DM_ID not null primary key, NAM "
                               "DM_NAM)",
                               "insert into \"KHO\"\"2\" (ID) values (9000)"}}),
                      100, 9000},
        TSequenceCase{
            "ViewsDoNotCount",
            Concat({kKey250, {"create view V_BIG (ID, NAM) as select ID + 9000, NAM from DM"}}),
            100, 250}),
    [](const ::testing::TestParamInfo<TSequenceCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// The years opened through PNAMMOI and PCHECKCHUAN.

struct TYearCase {
  const char* name;
  std::vector<int> years;  // years with rows in DM
  std::vector<std::string> log;
  std::vector<std::string> journal;  // NHATKY, without the standard's path
};

void PrintTo(const TYearCase& c, std::ostream* os) {
  *os << c.name;
}

class Years : public DataMaint, public ::testing::WithParamInterface<TYearCase> {};

TEST_P(Years, OnlyYearsPresentInDMAreOpened) {
  const TYearCase& c = GetParam();
  const std::string db = Install("ref");
  std::vector<std::string> setup;
  // IDs run from 1 upwards across all the years.
  int id = 1;
  // The years are inserted in the listed order, for example 2024, 2025, 2023, so the result cannot
  // depend on the order of the rows in DM.
  for (int y : c.years)
    for (const char* code : {"A", "B"})  // two rows per year: found once all the same
      setup.push_back("insert into DM (ID, NAM, MA) values (" + std::to_string(id++) + ", " +
                      std::to_string(y) + ", '" + code + "')");
  // With no years there is nothing to insert, and Exec is not called.
  if (!setup.empty()) Exec(db, setup);
  // With 2025 as the run's year, only 2025 and 2024 can be opened. The current year is opened
  // first, then the previous one.
  RunMaintenance(db, 2025);
  EXPECT_EQ(log_, c.log);
  TRows journal = Rows(db, "select NOI_DUNG from NHATKY order by ID");
  const std::string suffix = ", chuẩn " + dir_.Path() + "/DATA/CHUAN.FDB";
  std::vector<std::string> got;
  for (const auto& row : journal) {
    std::string text = row[0];
    // Strips the standard's path from check lines so the cases can be written without it; other
    // lines are left as they are.
    if (text.ends_with(suffix)) text.resize(text.size() - suffix.size());
    got.push_back(text);
  }
  EXPECT_EQ(got, c.journal);
}

// Each check reports 0 accounts because the "ref" structure has no CDTK rows. Years other than
// 2025 and 2024, such as 2023 and 2026, are never opened, and with neither year present no journal
// row is written.
INSTANTIATE_TEST_SUITE_P(
    Cases, Years,
    ::testing::Values(
        TYearCase{"CurrentAndPrevious",
                  {2024, 2025, 2023},
                  {"Kiểm tra cấu trúc xong!", "Tạo năm 2025", "Kiểm tra chuẩn năm 2025",
                   "Tạo năm 2024", "Đã thực hiện xong!"},
                  {"Mở năm 2025", "Kiểm tra chuẩn năm 2025: 0 tài khoản", "Mở năm 2024",
                   "Kiểm tra chuẩn năm 2024: 0 tài khoản"}},
        TYearCase{"OnlyPrevious",
                  {2024},
                  {"Kiểm tra cấu trúc xong!", "Tạo năm 2024", "Đã thực hiện xong!"},
                  {"Mở năm 2024", "Kiểm tra chuẩn năm 2024: 0 tài khoản"}},
        TYearCase{"OnlyCurrent",
                  {2025},
                  {"Kiểm tra cấu trúc xong!", "Tạo năm 2025", "Kiểm tra chuẩn năm 2025",
                   "Đã thực hiện xong!"},
                  {"Mở năm 2025", "Kiểm tra chuẩn năm 2025: 0 tài khoản"}},
        TYearCase{
            "NeitherYear", {2023, 2026}, {"Kiểm tra cấu trúc xong!", "Đã thực hiện xong!"}, {}},
        TYearCase{"EmptyDM", {}, {"Kiểm tra cấu trúc xong!", "Đã thực hiện xong!"}, {}}),
    [](const ::testing::TestParamInfo<TYearCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// The DMPB clean-up before the target's structure is read.

TEST_F(DataMaint, DmpbRowsGoOnlyWhenTheTableHasNoIdColumn) {
  struct TCase {
    const char* version;
    std::vector<std::string> setup;
    const char* rowsAfter;
  };
  // The "old" DMPB has no ID column and loses all its rows. The "ref" DMPB has one, and the two
  // rows inserted here survive.
  const TCase cases[] = {
      {"old", {}, "0"},  // 4 departments, no column ID
      {"ref",
       {"insert into DMPB (ID, NAM, MA_PB) values (1, 2025, 'KT')",
        "insert into DMPB (ID, NAM, MA_PB) values (2, 2025, 'KD')"},
       "2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string db = Install(c.version);
    if (!c.setup.empty()) Exec(db, c.setup);
    // The table must have rows beforehand, so that "0" afterwards proves the deletion.
    ASSERT_NE(Scalar(db, "select count(*) from DMPB"), "0");
    TTarget t(db);
    // CleanUpBeforeExtraction is called on its own here, so the connection is opened by hand.
    t.CnnD.Open();
    CleanUpBeforeExtraction(t.Components());
    // The clean-up must not leave any of the connection's transactions running.
    for (int i = 0; i < t.CnnD.TransactionCount(); ++i)
      EXPECT_FALSE(t.CnnD.Transactions(i)->Active());
    // Closed before Scalar reads the table through a connection of its own.
    t.CnnD.Close();
    EXPECT_EQ(Scalar(db, "select count(*) from DMPB"), c.rowsAfter);
  }
}

TEST_F(DataMaint, DmpbCleanupWithoutTheTableRaisesFirebirdsError) {
  const std::string db = Install("ref");
  // The view and the foreign key that depend on DMPB go first, since Firebird refuses to drop a
  // table that other objects still use.
  Exec(db, {"drop view V_DMNV", "alter table DMNV drop constraint FK_DMNV_PB", "drop table DMPB"});
  TTarget t(db);
  t.CnnD.Open();
  try {
    CleanUpBeforeExtraction(t.Components());
    // Reached only if the clean-up returns without an exception.
    ADD_FAILURE() << "no error";
  } catch (const EFbError& e) {
    EXPECT_NE(std::string(e.what()).find("DMPB"), std::string::npos) << e.what();
  }
  t.CnnD.Close();
}

// ---------------------------------------------------------------------------
// Failures: the first failing step raises Firebird's error, and nothing after it runs.

TEST_F(DataMaint, MissingTableStopsTheMaintenanceWithFirebirdsError) {
  const std::string db = Install("ref");
  // Setting G_ID to -1 makes the sequence repair visible: had it run, it would have set G_ID to 0.
  Exec(db, {"drop table SKIN", "alter sequence G_ID restart with -1"});
  TTarget t(db);
  try {
    RunDataMaintenance(t.Components(), Context(2025));
    ADD_FAILURE() << "no error";
  } catch (const EFbError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find("Table unknown"), std::string::npos) << msg;
    EXPECT_NE(msg.find("SKIN"), std::string::npos) << msg;
  }
  // Closes the connection in whatever state the exception left it.
  t.CnnD.Close();
  // The failure comes before even the structure check is logged.
  EXPECT_TRUE(log_.empty());
  // The sequence repair after the failing statement did not run.
  EXPECT_EQ(Scalar(db, "select gen_id(G_ID, 0) from RDB$DATABASE"), "-1");
}

TEST_F(DataMaint, FailingProcedureStopsBeforeTheNextYear) {
  const std::string db = Install("ref");
  // PCHECKCHUAN is replaced by a body that always raises E_TEST, so the first standard check, the
  // one for 2025, fails.
  Exec(db, {"insert into DM (ID, NAM, MA) values (1, 2025, 'A')",
            "insert into DM (ID, NAM, MA) values (2, 2024, 'A')",
            "create exception E_TEST 'chuẩn không mở được'",
            "alter procedure PCHECKCHUAN (PNAM integer, PCNNSTR varchar(500)) as begin "
            "exception E_TEST; end"});
  TTarget t(db);
  try {
    RunDataMaintenance(t.Components(), Context(2025));
    ADD_FAILURE() << "no error";
  } catch (const EFbError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find("chuẩn không mở được"), std::string::npos) << msg;
    // The message first names the procedure with its parameters, strings in quotes, then "failed:"
    // and a line break, and Firebird's text follows.
    EXPECT_TRUE(msg.starts_with("The procedure PCHECKCHUAN (PNAM = 2025, PCNNSTR = '" +
                                dir_.Path() + "/DATA/CHUAN.FDB') failed:\n"))
        << msg;
  }
  t.CnnD.Close();
  // Logging stops at the failing check, so "Tạo năm 2024" never appears.
  EXPECT_EQ(log_, (std::vector<std::string>{"Kiểm tra cấu trúc xong!", "Tạo năm 2025",
                                            "Kiểm tra chuẩn năm 2025"}));
  // PNAMMOI of 2025 was committed by itself; 2024 was not reached.
  EXPECT_EQ(Rows(db, "select NAM from NAMTC"), (TRows{{"2025"}}));
}

// Another program holds a row that a step must change: the step fails at once
// (no waiting on locks), and the error names the statement or procedure that
// failed as well as Firebird's text.
TEST_F(DataMaint, ALockConflictNamesTheFailingStatementOrProcedure) {
  struct TCase {
    const char* what;
    const char* hold;       // run by the other program, not committed
    std::string statement;  // the failing step as the error names it
    const char* firebird;   // and Firebird's text after it
  } cases[] = {
      {"statement", "update SKIN set SKIN_FILE = SKIN_FILE",
       "The statement \"update SKIN set SKIN_FILE = null;\" failed:\n",
       "update conflicts with concurrent update"},
      {"procedure", "insert into NAMTC (NAM) values (2026)",
       "The procedure PNAMMOI (PNAM = 2026) failed:\n",
       "violation of PRIMARY or UNIQUE KEY constraint \"PK_NAMTC\""},
  };
  // Each case holds a different uncommitted change on a second connection as SYSDBA while the
  // maintenance runs on a fresh "old" database.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string db = Install("old");
    TFbDatabase other;
    other.SetDBName(db);
    other.DBParams().Add("user_name=SYSDBA");
    other.Open();
    TFbTransaction holding;
    holding.SetDefaultDatabase(&other);
    // This transaction is never committed, so its row lock or inserted key stays in force
    // throughout the run.
    holding.StartTransaction();
    TFbStatement hold;
    hold.SetDatabase(&other);
    hold.SetTransaction(&holding);
    hold.SetSQLText(c.hold);
    // In the first case the update locks the SKIN rows that the maintenance must clear. In the
    // second the uncommitted NAMTC row for 2026 makes PNAMMOI (2026) break PK_NAMTC.
    hold.ExecQuery();

    TTarget t(db);
    try {
      RunDataMaintenance(t.Components(), Context(2026));
      ADD_FAILURE() << "no error";
    } catch (const EFbError& e) {
      const std::string msg = e.what();
      EXPECT_TRUE(msg.starts_with(c.statement)) << msg;
      EXPECT_NE(msg.find(c.firebird), std::string::npos) << msg;
    }
    t.CnnD.Close();
    // Rolling back releases what the other program held; then its connection is closed before the
    // next case.
    holding.Rollback();
    other.Close();
  }
}

TEST_F(DataMaint, ConnectionFailuresCarryFirebirdsText) {
  struct TCase {
    const char* name;
    std::string dbName;
    std::vector<const char*> expected;
  };
  // The first name points into a folder that does not exist. The second uses Firebird's
  // host/port:path form with port 1, where the case expects no server to answer.
  const TCase cases[] = {
      {"WrongPath", dir_ / "NO/SUCH/ZEM.FDB", {"I/O error", "NO/SUCH/ZEM.FDB"}},
      {"NoServerOnThePort",
       "127.0.0.1/1:" + dir_ / "ZEM.FDB",
       {"Unable to complete network request to host"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The target is named directly here without Install, so neither database file exists.
    TTarget t(c.dbName);
    try {
      RunDataMaintenance(t.Components(), Context(2025));
      ADD_FAILURE() << "no error";
    } catch (const EFbError& e) {
      for (const char* part : c.expected)
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
    // A failed connection must not leave the target marked as connected.
    EXPECT_FALSE(t.CnnD.Connected());
  }
  // Neither failure gets as far as the first log line.
  EXPECT_TRUE(log_.empty());
}

}  // namespace
