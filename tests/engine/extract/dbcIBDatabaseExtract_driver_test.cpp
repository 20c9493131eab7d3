// The extraction driver against real databases: its checks, the capability
// probe, the steps in order with their texts, log lines and progress, and
// failures that leave nothing connected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IBExtractFixture.h"
#include "engine/model/dbcMsgMngr.h"

namespace {

// Substring test used on the error messages.
bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// ---------------------------------------------------------------------------
// The checks before anything is read.

struct CheckCase {
  // what labels the case, the three flags choose whether to assign a connection, whether it is the
  // FIB connection or the abstract one, and whether to assign a structure, and message is the
  // exact expected error.
  const char* what;
  bool connection, connectionType, structure;
  const char* message;
};

class DriverCheckTest : public ::testing::TestWithParam<CheckCase> {};

// Each check fails before anything connects: one error is reported, the message manager counts
// one, only the "Starting" step is announced, and nothing is logged.
TEST_P(DriverCheckTest, ReportsAndReturnsFalse) {
  const CheckCase& c = GetParam();
  TDBCConnectionFIB fib;
  TDBCCustomConnection abstractConnection;  // connection type cnAbstract
  TDBStructure s;
  TIBDBExtract ext;
  ExtractEvents ev;
  ev.Wire(ext);
  // Without the FIB type the abstract connection is given, which keeps its connection type
  // cnAbstract.
  if (c.connection) ext.SetDBCConnection(c.connectionType ? &fib : &abstractConnection);
  if (c.structure) ext.SetDBStructure(&s);
  EXPECT_FALSE(ext.ExtractDatabase()) << c.what;
  ASSERT_EQ(ev.errors.size(), 1u) << c.what;
  EXPECT_EQ(ev.errors[0], c.message);
  EXPECT_EQ(ext.MsgManager()->ErrCount(), 1);
  EXPECT_EQ(ev.stepTexts, std::vector<std::string>{"Starting"});
  EXPECT_TRUE(ev.logs.empty());
}

// Each case leaves out exactly one requirement, so only that one message is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverCheckTest,
    ::testing::Values(
        CheckCase{"no connection", false, true, true,
                  "TIBDBExtract.ExtractDatabase(): Connection property not assigned."},
        CheckCase{"abstract connection", true, false, true,
                  "TIBDBExtract.ExtractDatabase(): ConnectionType in Connection not specified."},
        CheckCase{"no structure", true, true, false,
                  "TIBDBExtract.ExtractDatabase(): DBStructure not assigned."}));

// ---------------------------------------------------------------------------
// A whole run on an empty database.

TEST(ExtractDriver, RunsEveryStepInOrderAndEndsDisconnected) {
  ExtractRig rig;
  // An empty database still runs every step.
  ASSERT_TRUE(rig.Run()) << (rig.ev.errors.empty() ? "" : rig.ev.errors[0]);
  EXPECT_TRUE(rig.ev.errors.empty());
  // The extractor disconnects at the end of a successful run.
  EXPECT_FALSE(rig.cn.Connected());

  // The expected step texts are "Starting", each entry of the step table in order, then
  // "Finished".
  std::vector<std::string> texts{"Starting"};
  for (const auto& s : TIBDBExtract::Steps()) texts.push_back(s.Text);
  texts.push_back("Finished");
  EXPECT_EQ(rig.ev.stepTexts, texts);

  std::vector<std::string> logs;
  for (const auto& s : TIBDBExtract::Steps()) logs.push_back(s.LogLine);
  logs.push_back("Linking dependencies...");
  // Only the step's own lines: an empty database gives no object lines.
  std::vector<std::string> stepLogs;
  // Lines starting with "---" name single objects. Dropping them leaves only the step lines.
  for (const auto& l : rig.ev.logs)
    if (!l.starts_with("---")) stepLogs.push_back(l);
  EXPECT_EQ(stepLogs.front(), "Extracting functions...");
  EXPECT_EQ(stepLogs[1], "Extracting domains...");
  EXPECT_EQ(stepLogs[2], "Extracting tables...");

  // One report at 0 of 16 comes first, then one per step from 1 to 16, then a closing 16 of 16,
  // giving 18 reports.
  std::vector<std::pair<int, int>> progress{{0, 16}};
  for (int i = 1; i <= 16; ++i) progress.emplace_back(i, 16);
  progress.emplace_back(16, 16);
  EXPECT_EQ(rig.ev.progress, progress);
  EXPECT_EQ(rig.ext.ProgressValue(), 16);
  // The structure is marked as extracted from a database of the InterBase family.
  EXPECT_EQ(rig.objs().ExtractFrom, efDatabase);
  EXPECT_EQ(rig.objs().DatabaseType(), dbInterBase);
}

TEST(ExtractDriver, StepTableNamesTheSixteenSteps) {
  const char* texts[] = {"Functions",  "Domains",    "Tables",       "Views",
                         "Generators", "Procedures", "Triggers",     "Indexes",
                         "Exceptions", "Unique's",   "Primary keys", "Foreign keys",
                         "Checks",     "Roles",      "Grants",       "Parsing bodies"};
  const TCmpObjType kinds[] = {coFunction,   coDomain,     coTable, coView,      coGenerator,
                               coProcedure,  coTrigger,    coIndex, coException, coUnique,
                               coPrimaryKey, coForeignKey, coCheck, coRole,      coGrant};
  const auto& steps = TIBDBExtract::Steps();
  for (int i = 0; i < TIBDBExtract::StepCount; ++i) {
    EXPECT_STREQ(steps[i].Text, texts[i]) << i;
    // Only the last step, body parsing, has Always set, so it runs even when no kind is selected.
    // It is also the only step without a kind.
    EXPECT_EQ(steps[i].Always, i == 15) << i;
    if (i < 15) {
      EXPECT_EQ(steps[i].Kind, kinds[i]) << i;
    }
    EXPECT_NE(steps[i].Run, nullptr) << i;
  }
  // The log lines can use wording different from the step texts, as these four show.
  EXPECT_STREQ(steps[7].LogLine, "Extracting indices...");
  EXPECT_STREQ(steps[9].LogLine, "Extracting unique constraints...");
  EXPECT_STREQ(steps[12].LogLine, "Extracting check constraints...");
  EXPECT_STREQ(steps[15].LogLine, "Parsing bodies...");
}

// Only tables are selected: the other kinds' steps are skipped but still counted, so progress
// reaches 16 of 16 and all 18 step texts are announced.
TEST(ExtractDriver, KindsLeftOutAreNotRunButStillCounted) {
  ExtractRig rig;
  TCmpObjSetType only;
  only.Include(coTable);
  rig.ext.SetExtractObjects(only);
  ASSERT_TRUE(rig.Run());
  std::vector<std::string> stepLogs;
  for (const auto& l : rig.ev.logs)
    if (!l.starts_with("---")) stepLogs.push_back(l);
  // The body-parsing step runs regardless of the selection, because it is Always, and so does the
  // linking of dependencies.
  EXPECT_EQ(stepLogs, (std::vector<std::string>{"Extracting tables...", "Parsing bodies...",
                                                "Linking dependencies..."}));
  EXPECT_EQ(rig.ev.progress.back(), std::make_pair(16, 16));
  EXPECT_EQ(rig.ev.stepTexts.size(), 18u);
}

// ---------------------------------------------------------------------------
// The capability probe and the database's settings.

struct ProbeCase {
  // charset is what the rig's database is created with, dialect its SQL dialect, and dbCharSet the
  // character set the extraction is expected to report.
  const char* charset;
  int dialect;
  const char* dbCharSet;
};

class ProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeTest, ReadsFlagsCharacterSetAndDialect) {
  const ProbeCase& c = GetParam();
  ExtractRig rig(c.charset, c.dialect);
  ASSERT_TRUE(rig.Run()) << (rig.ev.errors.empty() ? "" : rig.ev.errors[0]);
  const TIBDBExtract& e = rig.ext;
  // Firebird 3 has every optional column the probe asks for.
  for (bool flag :
       {e.RdbRoles(), e.RdbFldPrecision(), e.RdbUdfPrecision(), e.RdbGnrDescription(),
        e.RdbRolDescription(), e.RdbRolSysFlag(), e.RdbRelationType(), e.RdbUpdateRule(),
        e.RdbDeleteRule(), e.RdbProcParamParameterMechanism(), e.RdbProcParamDefaultSource(),
        e.RdbProcParamCollationID(), e.RdbProcParamNullFlag(), e.RdbRelFldGeneratorName(),
        e.RdbRelFldIdentityType(), e.RdbParamTableColumn(), e.RdbGeneratorIncrement()})
    EXPECT_TRUE(flag);
  // The options are read from the database itself: its character set, its dialect both at the top
  // level and in the database options, and an ODS major version of at least 12.
  const TIBServerOptions& o = rig.objs().IBServerOptions();
  EXPECT_EQ(o.DBCharSet(), c.dbCharSet);
  EXPECT_EQ(o.SQLDialect(), c.dialect);
  EXPECT_EQ(o.IBDatabaseOptions().DBSQLDialect, c.dialect);
  EXPECT_GE(o.IBDatabaseOptions().ODSMajorVersion, 12);
  // The server version of the structure is not taken from the connection.
  EXPECT_EQ(o.SQLServerVersion(), st_FireBird_15);
}

// An empty character set yields a database reported as NONE. The last case checks that dialect 1
// is read as well.
INSTANTIATE_TEST_SUITE_P(Cases, ProbeTest,
                         ::testing::Values(ProbeCase{"UTF8", 3, "UTF8"},
                                           ProbeCase{"WIN1252", 3, "WIN1252"},
                                           ProbeCase{"", 3, "NONE"}, ProbeCase{"UTF8", 1, "UTF8"}));

// ---------------------------------------------------------------------------
// Failures.

TEST(ExtractDriver, ConnectFailureIsReportedWithItsReasonAndNothingStaysConnected) {
  ExtractRig rig;
  // Pointing the driver at a file that does not exist makes the connect step fail after the checks
  // have passed.
  rig.cnn.SetDBName(rig.db.dir().file("missing.fdb"));
  EXPECT_FALSE(rig.ext.ExtractDatabase());
  ASSERT_EQ(rig.ev.errors.size(), 1u);
  // The reported error carries the server's reason and the file name.
  EXPECT_TRUE(Contains(rig.ev.errors[0], "cannot connect")) << rig.ev.errors[0];
  EXPECT_TRUE(Contains(rig.ev.errors[0], "missing.fdb")) << rig.ev.errors[0];
  EXPECT_FALSE(rig.cn.Connected());
  // One failure counts once, even though the connection's own error event also fires.
  EXPECT_EQ(rig.ext.MsgManager()->ErrCount(), 1);
  // The connection's own error event heard it too, as before.
  EXPECT_EQ(rig.connErrors.size(), 1u);
}

// Destroying a connection clears the extractor's pointer to it, so the extractor is not left
// holding a dangling connection.
TEST(ExtractDriver, AnExtractorWhoseConnectionGoesForgetsIt) {
  TIBDBExtract ext;
  {
    TDBCConnectionFIB cn;
    ext.SetDBCConnection(&cn);
    EXPECT_EQ(ext.DBCConnection(), &cn);
  }
  EXPECT_EQ(ext.DBCConnection(), nullptr);
}

}  // namespace
