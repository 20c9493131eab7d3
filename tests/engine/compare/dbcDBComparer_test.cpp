// The comparer without databases: the script header, the rows of the order of
// passes that run for a choice of kinds, the log lines, the errors about
// missing properties, quoting, pairing details and the component links.
#include "engine/compare/dbcDBComparer.h"
#include "engine/compare/dbcSyncPair.h"
#include "engine/compare/dbcUpdateRun.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/extract/dbcCustomExtract.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_FldAlter.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/script/dbcIBSQLExec.h"
#include "engine/script/dbcSQL_Exec.h"

namespace {

// Fixture that wires a comparer named "Cmp" to master and target structures and to an executor,
// all of InterBase type. Its log and error handlers append to the vectors below, so tests compare
// whole sequences of lines. The name "Cmp" is what appears in error texts such as
// "TDBComparer(Cmp): property ... not assigned.".
class ComparerFixture : public ::testing::Test {
 protected:
  ComparerFixture() {
    cmp.SetName("Cmp");
    // Both structures get the comparer's database type, so one dialect family governs the
    // comparison and the script.
    for (TDBStructure* s : {&master, &target}) s->SetDatabaseType(dbInterBase);
    cmp.SetDBStructureMaster(&master);
    cmp.SetDBStructureTarget(&target);
    cmp.SetDatabaseType(dbInterBase);
    // The handlers capture this and append to the fixture's vectors; the first argument, the
    // sender, is ignored.
    cmp.SetOnLogNextLine([this](TObject*, const std::string& s) { log.push_back(s); });
    cmp.SetOnErrorMessage([this](TObject*, const std::string& s) { errors.push_back(s); });
    exec.SetDatabaseType(dbInterBase);
  }

  // M and T give the object collections of master and target; tests fill them and set their server
  // and connection options through them.
  TCustomObjs& M() { return *master.Objs(); }
  TCustomObjs& T() { return *target.Objs(); }

  // The rendered script, one entry per line.
  std::vector<std::string> Rendered(TCustomSQLExec& x) const {
    // Renders the executor's statements as text lines. Each statement is followed by an empty line
    // in the expected scripts, as in the header test.
    TStringList l;
    x.GetScript(l, false);
    return l.Lines();
  }

  // master, target and exec are declared before cmp, so C++ destroys cmp first and the structures
  // and executor outlive it.
  TDBStructure master, target;
  TSQLExec exec;
  TDBComparer cmp;
  std::vector<std::string> log, errors;
};

// Two empty structures give a script that is only the header, so every setting of the target shows
// up in it: a server-version comment, SET NAMES, SET SQL DIALECT, CONNECT and SET AUTODDL ON.
TEST_F(ComparerFixture, HeaderOfATargetWithEverySetting) {
  auto& o = T().IBServerOptions();
  o.SetDBCharSet("WIN1252");
  o.SetSQLDialect(3);
  // The server version goes into a leading comment statement, written with a trailing space before
  // the closing line.
  o.IBDatabaseOptions().ServerVersion = "LI-V3.0.11";
  T().ConnectionOptions().SetDatabaseName("/data/ZEM.FDB");
  T().ConnectionOptions().SetUserName("SYSDBA");
  T().ConnectionOptions().SetPassword("s3cret");
  cmp.SetSQLExec(&exec);
  cmp.CompareDatabases();
  EXPECT_EQ(Rendered(exec), (std::vector<std::string>{
                                "/* Server version: LI-V3.0.11 ",
                                "*/",
                                "SET NAMES WIN1252;",
                                "",
                                "SET SQL DIALECT 3;",
                                "",
                                "CONNECT '/data/ZEM.FDB' USER 'SYSDBA' PASSWORD 's3cret';",
                                "",
                                "SET AUTODDL ON;",
                                "",
                            }));
  // Statement 0 is the server-version comment, so the header's own statements start at index 1.
  // SET NAMES carries the charset and the dialect statement carries "3" as its ObjName.
  EXPECT_EQ(exec.GetStatement(1)->Typ, stSetNames);
  EXPECT_EQ(exec.GetStatement(1)->ObjName, "WIN1252");
  EXPECT_EQ(exec.GetStatement(2)->Typ, stSqlDialect);
  EXPECT_EQ(exec.GetStatement(2)->ObjName, "3");
  EXPECT_EQ(exec.GetStatement(3)->Typ, stConnect);
  EXPECT_EQ(exec.GetStatement(4)->Typ, stSet);
  // A script made by comparing is not marked as an update script.
  EXPECT_FALSE(exec.IsUpdateScript());
  EXPECT_TRUE(errors.empty());
}

// One header variant: target charset, dialect, the GenerateCOMMIT option, the database name, and
// the statement types the header must hold in order.
struct HeaderCase {
  const char* name;
  const char* charset;
  int dialect;
  bool generateCommit;
  const char* database;
  std::vector<TStatType> types;
};

// Runs the fixture once per HeaderCase row.
class HeaderCases : public ComparerFixture, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderCases, StatementsOfTheHeader) {
  const HeaderCase& c = GetParam();
  T().IBServerOptions().SetDBCharSet(c.charset);
  T().IBServerOptions().SetSQLDialect(static_cast<TIBSQLDialectType>(c.dialect));
  T().ConnectionOptions().SetDatabaseName(c.database);
  cmp.IBServerOptions().IBCompareOptions().SetGenerateCOMMIT(c.generateCommit);
  cmp.SetSQLExec(&exec);
  cmp.CompareDatabases();
  std::vector<TStatType> types;
  // With both structures empty the statement list holds only the header, so the types are compared
  // directly. No server version is set, so no comment statement comes first.
  for (int i = 0; i < exec.StatementsCount(); ++i) types.push_back(exec.GetStatement(i)->Typ);
  EXPECT_EQ(types, c.types);
}

// In these rows an empty or NONE charset drops SET NAMES, dialects 1 and 2 drop SET SQL DIALECT,
// and an empty database name drops CONNECT. With GenerateCOMMIT on, the trailing SET statement is
// not written.
INSTANTIATE_TEST_SUITE_P(
    Comparer, HeaderCases,
    ::testing::Values(
        HeaderCase{"NoCharset", "", 3, false, "x.fdb", {stSqlDialect, stConnect, stSet}},
        HeaderCase{"CharsetNone", "NONE", 3, false, "x.fdb", {stSqlDialect, stConnect, stSet}},
        HeaderCase{"Dialect1", "UTF8", 1, false, "x.fdb", {stSetNames, stConnect, stSet}},
        HeaderCase{"Dialect2NoDatabase", "UTF8", 2, false, "", {stSetNames, stSet}},
        HeaderCase{
            "GenerateCommit", "UTF8", 3, true, "x.fdb", {stSetNames, stSqlDialect, stConnect}}),
    [](const auto& i) { return std::string(i.param.name); });

// Dialect 2 writes no dialect line, and no statement with empty trimmed text is left in the list.
TEST_F(ComparerFixture, Dialect2WritesNoDialectTextButAddsNothingEmpty) {
  // SQLDialectDef is empty for dialect 2: Add refuses the empty text.
  T().IBServerOptions().SetSQLDialect(2);
  cmp.SetSQLExec(&exec);
  cmp.CompareDatabases();
  for (int i = 0; i < exec.StatementsCount(); ++i)
    EXPECT_FALSE(exec.GetStatement(i)->TrimmedText().empty());
}

// With no executor assigned, CompareDatabases makes an internal one and hands it to both
// collections.
TEST_F(ComparerFixture, WithoutAnExecutorTheScriptGoesToTheInternalOne) {
  ASSERT_EQ(cmp.SQLExec(), nullptr);
  cmp.CompareDatabases();
  TCustomSQLExec* x = cmp.SQLExec();
  ASSERT_NE(x, nullptr);
  EXPECT_GT(x->StatementsCount(), 0);
  EXPECT_EQ(M().SQLExec(), x);
  EXPECT_EQ(T().SQLExec(), x);
  // A second comparison uses the same executor and starts from an empty list.
  int n = x->StatementsCount();
  // A second run reuses the same executor and clears it first: the count equals the first run's
  // count n, not twice it.
  cmp.CompareDatabases();
  EXPECT_EQ(cmp.SQLExec(), x);
  EXPECT_EQ(x->StatementsCount(), n);
  // Its errors reach the comparer's handler.
  x->DoErrorMessage("boom");
  EXPECT_EQ(errors, std::vector<std::string>{"boom"});
}

// Before writing, the comparison copies the target's charset, dialect and database name into the
// given executor. This overrides the UTF8 set on the executor, and the comparer's own connection
// also takes the target's database name.
TEST_F(ComparerFixture, ExecutorInheritsTheTargetsOptions) {
  T().IBServerOptions().SetDBCharSet("WIN1258");
  T().IBServerOptions().SetSQLDialect(1);
  T().ConnectionOptions().SetDatabaseName("/t.fdb");
  exec.IBServerOptions().SetDBCharSet("UTF8");
  cmp.SetSQLExec(&exec);
  cmp.CompareDatabases();
  EXPECT_EQ(exec.IBServerOptions().DBCharSet(), "WIN1258");
  EXPECT_EQ(exec.IBServerOptions().SQLDialect(), 1);
  EXPECT_EQ(exec.ConnectionOptions().DatabaseName(), "/t.fdb");
  EXPECT_EQ(cmp.ConnectionOptions().DatabaseName(), "/t.fdb");
}

// The compare options set on the comparer are copied into both collections' options during
// CompareDatabases, whatever those collections held before.
TEST_F(ComparerFixture, CompareOptionsOfBothCollectionsAreTheComparers) {
  cmp.IBServerOptions().IBCompareOptions().SetModifySystemTables(true);
  cmp.IBServerOptions().IBCompareOptions().SetUpdateFieldPosition(false);
  cmp.SetSQLExec(&exec);
  cmp.CompareDatabases();
  for (TCustomObjs* o : {&M(), &T()}) {
    EXPECT_TRUE(o->IBServerOptions().IBCompareOptions().ModifySystemTables());
    EXPECT_FALSE(o->IBServerOptions().IBCompareOptions().UpdateFieldPosition());
  }
}

// Each run has one structure unassigned and reports it by property name. The executor keeps its
// single prior statement, so nothing is cleared or built, and no log line is written. The message
// manager counts both errors.
TEST_F(ComparerFixture, MissingStructuresAreReportedAndNothingIsBuilt) {
  cmp.SetSQLExec(&exec);
  exec.Add("KEEP ME", stStatement);
  cmp.SetDBStructureTarget(nullptr);
  cmp.CompareDatabases();
  cmp.SetDBStructureTarget(&target);
  cmp.SetDBStructureMaster(nullptr);
  cmp.CompareDatabases();
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "TDBComparer(Cmp): property DBStructureTarget not assigned.",
                        "TDBComparer(Cmp): property DBStructureMaster not assigned.",
                    }));
  EXPECT_EQ(exec.StatementsCount(), 1);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(cmp.MsgManager()->ErrCount(), 2);
}

// With AllowCompare off, CompareDatabases writes no statements and no log lines.
TEST_F(ComparerFixture, NotAllowedToCompareDoesNothing) {
  cmp.SetAllowCompare(false);
  cmp.SetSQLExec(&exec);
  cmp.CompareDatabases();
  EXPECT_EQ(exec.StatementsCount(), 0);
  EXPECT_TRUE(log.empty());
}

// With no extractors assigned, ExtractDatabases returns false and reports only the target
// extractor. It also turns AllowCompare off, so a later CompareDatabases would do nothing.
TEST_F(ComparerFixture, ExtractWithoutExtractorsReportsAndRefuses) {
  EXPECT_FALSE(cmp.ExtractDatabases());
  EXPECT_EQ(errors,
            std::vector<std::string>{"TDBComparer(Cmp): property ExtractorTarget not assigned."});
  EXPECT_FALSE(cmp.AllowCompare());
}

// The log lines of a comparison of two empty structures, for a choice of kinds.
struct LogCase {
  const char* name;
  TCmpObjSetType kinds;
  std::vector<std::string> log;
};

class LogCases : public ComparerFixture, public ::testing::WithParamInterface<LogCase> {};

// The structures are empty, so only the pass announcements reach the log. The sequence shows which
// passes ran and in what order.
TEST_P(LogCases, LogLinesOfThePasses) {
  cmp.SetCompareObjects(GetParam().kinds);
  cmp.SetSQLExec(&exec);
  cmp.CompareDatabases();
  EXPECT_EQ(log, GetParam().log);
}

// Log of a run with every kind chosen. The Nothing row shows that the first two lines and the last
// line are written even when no kind is chosen.
const std::vector<std::string> kAllKindsLog = {
    "Đang đồng bộ databases...",
    "Đang kiểm tra tables...",
    "Đang kiểm tra Keys cần xóa...",
    "Đang kiểm tra DoMain cần xóa...",
    "Đang kiểm tra Functions cần xóa...",
    "Đang kiểm tra Trigger cần xóa...",
    "Đang kiểm tra Procedure cần xóa...",
    "Đang kiểm tra Trigger cần xóa...",
    "Đang kiểm tra index cần xóa...",
    "Đang kiểm tra view cần xóa...",
    "Đang kiểm tra function cần sửa...",
    "Đang kiểm tra Domain cần sửa...",
    "Đang kiểm tra table cần tạo mới...",
    "Đang kiểm tra field cần tạo mới...",
    "Đang kiểm tra field cần xóa...",
    "Đang kiểm tra Procedure cần tạo mới...",
    "Đang kiểm tra View cần tạo mới...",
    "Đang kiểm tra View cần sửa...",
    "Đang kiểm tra Index cần tạo mới...",
    "Đang kiểm tra Index cần sửa...",
    "Đang kiểm tra Key cần tạo mới...",
    "Đang kiểm tra Key cần tạo mới...",
    "Đang kiểm tra Trigger cần tạo mới...",
    "Đang kiểm tra view cần tạo mới...",
    "Đang kiểm tra trigger cần sửa...",
    "Đang kiểm tra Procedure cần sửa...",
    "Đang kiểm tra table...",
    "Đang kiểm tra quyền...",
};

// Each row keeps only the announcements of the passes its kinds select, in the same relative order
// as kAllKindsLog.
INSTANTIATE_TEST_SUITE_P(
    Comparer, LogCases,
    ::testing::Values(
        LogCase{"AllKinds", AllCmpObjs, kAllKindsLog},
        // Without tables the pairing row still logs; the table rows do not.
        LogCase{"DomainsOnly",
                {coDomain},
                {"Đang đồng bộ databases...", "Đang kiểm tra tables...",
                 "Đang kiểm tra DoMain cần xóa...", "Đang kiểm tra Domain cần sửa...",
                 "Đang kiểm tra quyền..."}},
        LogCase{
            "TablesOnly",
            {coTable},
            {"Đang đồng bộ databases...", "Đang kiểm tra tables...",
             "Đang kiểm tra table cần tạo mới...", "Đang kiểm tra field cần tạo mới...",
             "Đang kiểm tra field cần xóa...", "Đang kiểm tra table...", "Đang kiểm tra quyền..."}},
        // A key kind without procedures: the default-constraint line of row 28
        // is not written.
        LogCase{"UniqueOnly",
                {coUnique},
                {"Đang đồng bộ databases...", "Đang kiểm tra tables...",
                 "Đang kiểm tra Keys cần xóa...", "Đang kiểm tra Key cần tạo mới...",
                 "Đang kiểm tra quyền..."}},
        LogCase{"ProceduresOnly",
                {coProcedure},
                {"Đang đồng bộ databases...", "Đang kiểm tra tables...",
                 "Đang kiểm tra Procedure cần xóa...", "Đang kiểm tra Procedure cần tạo mới...",
                 "Đang kiểm tra Procedure cần sửa...", "Đang kiểm tra quyền..."}},
        LogCase{
            "Nothing",
            {},
            {"Đang đồng bộ databases...", "Đang kiểm tra tables...", "Đang kiểm tra quyền..."}}),
    [](const auto& i) { return std::string(i.param.name); });

// Which passes run for a choice of kinds, by name in order.
std::vector<std::string> PassesFor(TCmpObjSetType kinds) {
  // Walks the pass table in order and keeps the name of each pass that applies to the kinds. A
  // pass whose name is the empty string is skipped by testing its first character.
  std::vector<std::string> r;
  for (const TComparePass& p : ComparePasses())
    if (p.Applies(kinds) && *p.Op.Name) r.push_back(p.Op.Name);
  return r;
}

// Row numbers never go down and rise by at most one per pass, so several passes may share a row.
// Starting from 0, the first row may be 0 or 1, and the last must be 40.
TEST(ComparePasses, RowsAreInOrderAndNumberedOneToForty) {
  int last = 0;
  for (const TComparePass& p : ComparePasses()) {
    EXPECT_TRUE(p.Row == last || p.Row == last + 1) << p.Op.Name;
    last = p.Row;
  }
  EXPECT_EQ(last, 40);
}

// Names repeat in this list (CreatePackages three times, CreateViews, AlterProcedures and
// AlterPsqlFunctions twice each), so a pass is identified by its position, not its name. Entries
// such as "publications of other dialects" are descriptions carried in the name field.
TEST(ComparePasses, EveryKindsPassesInOrder) {
  EXPECT_EQ(PassesFor(AllCmpObjs), (std::vector<std::string>{
                                       "MarkTables",
                                       "GateServerVersions",
                                       "GateRowDrops",
                                       "AddScriptHeader",
                                       "DropDatabaseTriggers",
                                       "SyncDatabaseCharSet",
                                       "SyncDatabaseSettings",
                                       "DropConstraints",
                                       "CreateDomains",
                                       "CreateFunctions",
                                       "GateExternalEngines",
                                       "EmptyTriggers",
                                       "DropPackages",
                                       "DropProcedures",
                                       "DropPsqlFunctions",
                                       "DropTriggers",
                                       "DropIndices",
                                       "DropViews",
                                       "AlterFunctions",
                                       "PreparePsqlFunctionSignatures",
                                       "DropExceptions",
                                       "DropFunctions",
                                       "AlterDomains",
                                       "CreatePackages",
                                       "CreateTables",
                                       "CreateFields",
                                       "AlterFields",
                                       "DropFields",
                                       "CreateProcedures",
                                       "CreatePsqlFunctions",
                                       "AddPendingDomainChecks",
                                       "DropDomains",
                                       "CreatePackages",
                                       "CreateViews",
                                       "CreatePackages",
                                       "AlterViews",
                                       "CreateIndices",
                                       "AlterIndices",
                                       "CreateGenerators",
                                       "CreateExceptions",
                                       "AlterExceptions",
                                       "CreateConstraints",
                                       "AlterProcedures",
                                       "AlterPsqlFunctions",
                                       "CreateDefaultConstraints",
                                       "CreateTriggers",
                                       "CreateViews",
                                       "CompleteStubbedComputed",
                                       "AlterTriggers",
                                       "AlterGenerators",
                                       "DropGenerators",
                                       "AlterProcedures",
                                       "AlterPackages",
                                       "AlterPsqlFunctions",
                                       "CreateIndicesOverRoutines",
                                       "UpdateFieldPositions",
                                       "publications of other dialects",
                                       "CreateRoles",
                                       "AlterRoles",
                                       "events of other dialects",
                                       "DropGrants",
                                       "CreateGrants",
                                       "DropRoles",
                                       "DropCollations",
                                       "CreateDatabaseTriggers",
                                   }));
}

// Exactly one pass in the table has Guarded set, and it sits in row 21.
TEST(ComparePasses, OnlyTheFirstViewCreationIsGuarded) {
  int guarded = 0;
  for (const TComparePass& p : ComparePasses())
    if (p.Guarded) {
      ++guarded;
      EXPECT_EQ(p.Row, 21);
    }
  EXPECT_EQ(guarded, 1);
}

// Counts the passes of row 39 that apply to a single kind. Object grants alone select none of
// them; each of the other three grant kinds selects two.
TEST(ComparePasses, GrantPassesNeedAGrantKindOtherThanObjectGrants) {
  auto grants = [](TCmpObjSetType k) {
    int n = 0;
    for (const TComparePass& p : ComparePasses())
      if (p.Row == 39 && p.Applies(k)) ++n;
    return n;
  };
  EXPECT_EQ(grants({coObjGrant}), 0);
  EXPECT_EQ(grants({coGrant}), 2);
  EXPECT_EQ(grants({coRoleGrant}), 2);
  EXPECT_EQ(grants({coUserGrant}), 2);
}

// Quoting follows the comparer's own server version, not the collections'. Under 2.5 BOOLEAN stays
// bare, under 3.0 it is quoted.
TEST_F(ComparerFixture, QuoteIdentUsesTheComparersServerVersion) {
  // BOOLEAN is a keyword of 3.0, not of 2.5.
  M().IBServerOptions().SetSQLServerVersion(st_Firebird_30);
  T().IBServerOptions().SetSQLServerVersion(st_Firebird_30);
  cmp.IBServerOptions().SetSQLServerVersion(st_Firebird_25);
  EXPECT_EQ(cmp.QuoteIdent("BOOLEAN"), "BOOLEAN");
  cmp.IBServerOptions().SetSQLServerVersion(st_Firebird_30);
  EXPECT_EQ(cmp.QuoteIdent("BOOLEAN"), "\"BOOLEAN\"");
  // A lowercase name is quoted under the comparer's dialect until the dialect is set to 1, where
  // it is left as written.
  EXPECT_EQ(cmp.QuoteIdent("lower"), "\"lower\"");
  cmp.IBServerOptions().SetSQLDialect(1);
  EXPECT_EQ(cmp.QuoteIdent("lower"), "lower");
}

// A sequence's start and step go into CREATE SEQUENCE for Firebird 3 and
// later only: InterBase 7.5, between 3.0 and 4.0 in the version list, does not
// take them.
TEST_F(ComparerFixture, SequenceOptionsOnlyForFirebird3AndLater) {
  // One master generator with a negative start and step. The same object is reused for every row,
  // and its pointer is taken back from AddObj after ownership moves.
  auto g = std::make_unique<TGnrData>(&M());
  g->SetObjName("G");
  g->StartWith = "-1";
  g->IncrementBy = "-3";
  TGnrData* gnr = dynamic_cast<TGnrData*>(M().AddObj(std::move(g)));
  const struct {
    TIBSQLServerVersionType version;
    bool options;
  } rows[] = {{st_Firebird_25, false},
              {st_Firebird_30, true},
              {st_InterBase_75, false},
              {st_Firebird_40, true},
              {st_Firebird_50, true}};
  // Each row gets a fresh executor and resets ObjCreated, so CreateGenerators writes the generator
  // again. The comparer is detached before x is destroyed at the end of the iteration.
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.version));
    TSQLExec x;
    x.SetDatabaseType(dbInterBase);
    cmp.SetSQLExec(&x);
    cmp.IBServerOptions().SetSQLServerVersion(r.version);
    gnr->SetObjCreated(false);
    CreateGenerators(cmp);
    std::string script;
    for (const std::string& l : Rendered(x)) script += l + "\n";
    EXPECT_NE(script.find("G"), std::string::npos) << script;
    // The options appear only in rows marked true. The InterBase 7.5 row shows the check is not a
    // plain comparison of enum order.
    EXPECT_EQ(script.find("START WITH -1 INCREMENT -3") != std::string::npos, r.options) << script;
    cmp.SetSQLExec(nullptr);
  }
}

// What only a Firebird 3 server can hold is written for that version alone;
// for any other the object is refused once, with the reason.
TEST_F(ComparerFixture, RequireFb3RefusesForEveryOtherServerVersion) {
  // Versions 3.0, 4.0 and 5.0 accept; every older Firebird and both InterBase versions refuse.
  const struct {
    TIBSQLServerVersionType version;
    bool writes;
  } rows[] = {{st_Firebird_30, true},   {st_Firebird_40, true},  {st_Firebird_50, true},
              {st_Firebird_25, false},  {st_Firebird_21, false}, {st_FireBird_15, false},
              {st_InterBase_75, false}, {st_InterBase_6x, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.version));
    // Refusals are cleared between rows, since each refusing row must leave exactly two.
    cmp.ClearWarnings();
    cmp.IBServerOptions().SetSQLServerVersion(r.version);
    EXPECT_EQ(cmp.WritesForFirebird3(), r.writes);
    // The same object and reason asked twice is recorded once. A call without a reason gets "needs
    // Firebird 3" with no suffix; with "identity" the reason reads "needs Firebird 3: identity".
    EXPECT_EQ(cmp.RequireFb3("COLUMN T.ID", "identity"), r.writes);
    EXPECT_EQ(cmp.RequireFb3("COLUMN T.ID", "identity"), r.writes);
    EXPECT_EQ(cmp.RequireFb3("FUNCTION F"), r.writes);
    if (r.writes) {
      EXPECT_TRUE(cmp.Refusals().empty());
      continue;
    }
    ASSERT_EQ(cmp.Refusals().size(), 2u);
    EXPECT_EQ(cmp.Refusals()[0].Object, "COLUMN T.ID");
    EXPECT_EQ(cmp.Refusals()[0].Reason, "needs Firebird 3: identity");
    EXPECT_EQ(cmp.Refusals()[0].Kind, TRefusalKind::Refused);
    EXPECT_EQ(cmp.Refusals()[1].Object, "FUNCTION F");
    EXPECT_EQ(cmp.Refusals()[1].Reason, "needs Firebird 3");
  }
}

// A target on a Firebird 3 server takes them whatever the version option says
// (the updater writes for 2.5), unless the script is for that version alone.
TEST_F(ComparerFixture, RequireFb3FollowsAFirebird3Target) {
  // The option says 2.5, but a target with ODS major 12 decides by default, so the column is
  // accepted with no refusal.
  cmp.IBServerOptions().SetSQLServerVersion(st_Firebird_25);
  T().IBServerOptions().IBDatabaseOptions().ODSMajorVersion = 12;
  EXPECT_TRUE(cmp.RequireFb3("COLUMN T.ID", "identity"));
  EXPECT_TRUE(cmp.Refusals().empty());
  // With the target not deciding, the 2.5 option rules and the object is refused once.
  cmp.SetTargetServerDecides(false);
  EXPECT_FALSE(cmp.RequireFb3("COLUMN T.ID", "identity"));
  EXPECT_EQ(cmp.Refusals().size(), 1u);
  cmp.SetTargetServerDecides(true);
  // Deciding again, but ODS 11 gives no Firebird 3 server, so the request is refused.
  T().IBServerOptions().IBDatabaseOptions().ODSMajorVersion = 11;
  EXPECT_FALSE(cmp.RequireFb3("COLUMN T.ID", "identity"));
}

// The version the script is written for comes from one place: the option
// and, when it decides, the target's on-disk structure; every question about
// what the script may hold gives the same answer from it.
TEST_F(ComparerFixture, OneServerVersionDecidesWhatTheScriptHolds) {
  // Each row pairs the version option, the target's ODS, and whether the target decides, with the
  // resulting script major. For example, the 2.5 option gives 0 on ODS 11.2 and 3 on ODS 12.0 when
  // deciding, but 0 when not. The 4.0 option on ODS 12.0 stays 4. Every row fits the larger of the
  // option's major and the ODS's major.
  const struct {
    TIBSQLServerVersionType version;
    int odsMajor, odsMinor;
    bool decides;
    int major;
  } rows[] = {{st_Firebird_25, 11, 2, true, 0},  {st_Firebird_25, 12, 0, true, 3},
              {st_Firebird_25, 12, 0, false, 0}, {st_Firebird_30, 13, 0, true, 4},
              {st_Firebird_30, 13, 1, true, 5},  {st_Firebird_30, 13, 1, false, 3},
              {st_Firebird_40, 12, 0, true, 4},  {st_Firebird_50, 11, 0, false, 5},
              {st_Firebird_25, 14, 0, true, 6},  {st_InterBase_75, 11, 0, true, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(static_cast<int>(r.version)) + " ODS " +
                 std::to_string(r.odsMajor) + "." + std::to_string(r.odsMinor));
    cmp.IBServerOptions().SetSQLServerVersion(r.version);
    T().IBServerOptions().IBDatabaseOptions().ODSMajorVersion = r.odsMajor;
    T().IBServerOptions().IBDatabaseOptions().ODSMinorVersion = r.odsMinor;
    cmp.SetTargetServerDecides(r.decides);
    // The member and free forms of WritesForFirebird3, and WritesForFirebird(n), all follow this
    // one major. TargetIsFirebird3 needs both deciding and ODS major 12 or more.
    EXPECT_EQ(cmp.ScriptFirebirdMajor(), r.major);
    EXPECT_EQ(cmp.WritesForFirebird3(), r.major >= 3);
    EXPECT_EQ(WritesForFirebird3(cmp), r.major >= 3);
    EXPECT_EQ(cmp.WritesForFirebird(4), r.major >= 4);
    EXPECT_EQ(cmp.WritesForFirebird(5), r.major >= 5);
    EXPECT_EQ(cmp.TargetIsFirebird3(), r.decides && r.odsMajor >= 12);
  }
}

// LinkObjects pairs views by name. A target body whose trailing WITH CHECK OPTION differs from the
// master's only in letter case takes the master's letters for that tail alone.
TEST_F(ComparerFixture, TrailingWithCheckOptionDiffersOnlyInLetterCase) {
  auto add = [](TCustomObjs& c, const std::string& name, const std::string& body) {
    auto v = std::make_unique<TViwData>(&c);
    v->SetObjName(name);
    v->SetBody(body);
    return c.AddObj(std::move(v));
  };
  add(M(), "V1", "SELECT A FROM T WHERE A > 0 WITH CHECK OPTION");
  TDbObj* t1 = add(T(), "V1", "SELECT A FROM T WHERE A > 0 with check option");
  // Another difference stays: only the tail's letters are taken over.
  add(M(), "V2", "SELECT A FROM T WHERE A > 1 WITH CHECK OPTION");
  // V2 differs before the tail (A > 2 against A > 1); the tail is still recased, and the rest of
  // the body is left as the target had it.
  TDbObj* t2 = add(T(), "V2", "SELECT A FROM T WHERE A > 2 With Check Option");
  add(M(), "V3", "SELECT A FROM T");
  // V3 differs only in case but has no WITH CHECK OPTION tail, so its body is left untouched.
  TDbObj* t3 = add(T(), "V3", "select a from t");
  cmp.LinkObjects();
  EXPECT_EQ(t1->Body(), "SELECT A FROM T WHERE A > 0 WITH CHECK OPTION");
  EXPECT_EQ(t2->Body(), "SELECT A FROM T WHERE A > 2 WITH CHECK OPTION");
  EXPECT_EQ(t3->Body(), "select a from t");
  EXPECT_EQ(t1->RefObj(), M().GetView("V1"));
}

// MarkExisting sets ObjCreated on each master object that has a partner and on every target
// object. The master-only D_NEW stays uncreated, so later passes still create it.
TEST_F(ComparerFixture, MarkExistingFlagsPairedMasterObjectsAndEveryTargetObject) {
  auto add = [](TCustomObjs& c, const std::string& name) {
    auto d = std::make_unique<TDmnData>(&c);
    d->SetObjName(name);
    return c.AddObj(std::move(d));
  };
  TDbObj* both = add(M(), "D_BOTH");
  TDbObj* onlyM = add(M(), "D_NEW");
  TDbObj* tBoth = add(T(), "D_BOTH");
  TDbObj* onlyT = add(T(), "D_OLD");
  // D_OLD is first marked uncreated to show that MarkExisting sets the flag on target objects, not
  // only leaves it.
  onlyT->SetObjCreated(false);
  cmp.LinkObjects();
  cmp.MarkExisting();
  EXPECT_TRUE(both->ObjCreated());
  EXPECT_FALSE(onlyM->ObjCreated());
  EXPECT_TRUE(tBoth->ObjCreated());
  EXPECT_TRUE(onlyT->ObjCreated());
  EXPECT_EQ(both->RefObj(), tBoth);
}

// Assigning the structures gives each collection its role and links each to the other.
TEST_F(ComparerFixture, StructuresGetRolesAndLinksAndAReplacedOneLosesThem) {
  EXPECT_EQ(M().CompareRole(), crMasterRole);
  EXPECT_EQ(T().CompareRole(), crTargetRole);
  EXPECT_EQ(M().LinkedObjs(), &T());
  EXPECT_EQ(T().LinkedObjs(), &M());
  TDBStructure other;
  other.SetDatabaseType(dbInterBase);
  // Replacing the target unlinks the old target collection, links the master to the new one, and
  // makes TgtObjs return the new collection.
  cmp.SetDBStructureTarget(&other);
  EXPECT_EQ(T().LinkedObjs(), nullptr);
  EXPECT_EQ(M().LinkedObjs(), other.Objs());
  EXPECT_EQ(cmp.TgtObjs(), other.Objs());
}

// The comparer clears its pointers to a structure, executor or extractor when that object is
// destroyed, so no pointer to freed memory is kept. MObjs goes to null with the master structure.
TEST(Comparer, ForgetsStructuresExecutorAndExtractorsThatGo) {
  TDBComparer cmp;
  auto m = std::make_unique<TDBStructure>();
  auto x = std::make_unique<TSQLExec>();
  auto e = std::make_unique<TCustomExtract>();
  cmp.SetDBStructureMaster(m.get());
  cmp.SetSQLExec(x.get());
  cmp.SetExtractorTarget(e.get());
  m.reset();
  x.reset();
  e.reset();
  EXPECT_EQ(cmp.DBStructureMaster(), nullptr);
  EXPECT_EQ(cmp.MObjs(), nullptr);
  EXPECT_EQ(cmp.SQLExec(), nullptr);
  EXPECT_EQ(cmp.ExtractorTarget(), nullptr);
}

// The internal executor belongs to the comparer; destroying the comparer removes it from both
// collections.
TEST(Comparer, StructuresOutliveTheComparer) {
  TDBStructure m, t;
  {
    TDBComparer cmp;
    cmp.SetDBStructureMaster(&m);
    cmp.SetDBStructureTarget(&t);
    cmp.CompareDatabases();  // makes the internal executor
    EXPECT_NE(m.Objs()->SQLExec(), nullptr);
  }
  // The collections no longer point at the comparer's executor.
  EXPECT_EQ(m.Objs()->SQLExec(), nullptr);
  EXPECT_EQ(t.Objs()->SQLExec(), nullptr);
}

// A comparer keeps what holds rows unless its caller allows their loss; the
// update run does, as it always has.
TEST(Comparer, KeepsRowsUnlessItsCallerAllowsTheirLoss) {
  // A comparer starts with AllowDataLoss off; SetUpdateRunComparison turns it on.
  TDBComparer cmp;
  EXPECT_FALSE(cmp.AllowDataLoss());
  TIBSQLExec exec;
  SetUpdateRunComparison(cmp, exec);
  EXPECT_TRUE(cmp.AllowDataLoss());
}

// Master and target charsets, the target's ODS major, and the trimmed statement texts expected
// from SyncDatabaseCharSet.
struct CharSetCase {
  const char* name;
  const char* master;
  const char* target;
  int targetOds;
  std::vector<std::string> texts;
};

class CharSetCases : public ComparerFixture, public ::testing::WithParamInterface<CharSetCase> {};

// Only SyncDatabaseCharSet runs, with DbCharsetCompare on, so the list holds just that pass's
// statements without the header.
TEST_P(CharSetCases, StatementsThatChangeTheDatabaseCharacterSet) {
  const CharSetCase& c = GetParam();
  M().IBServerOptions().SetDBCharSet(c.master);
  T().IBServerOptions().SetDBCharSet(c.target);
  T().IBServerOptions().IBDatabaseOptions().ODSMajorVersion = c.targetOds;
  cmp.IBServerOptions().IBCompareOptions().SetDbCharsetCompare(true);
  cmp.SetSQLExec(&exec);
  cmp.SyncDatabaseCharSet();
  std::vector<std::string> texts;
  for (int i = 0; i < exec.StatementsCount(); ++i)
    texts.push_back(exec.GetStatement(i)->TrimmedText());
  EXPECT_EQ(texts, c.texts);
}

// In these rows, charsets equal except for case give no statements. On ODS 11 the charset is
// written into RDB$DATABASE, with Null for an empty master. On ODS 12 ALTER DATABASE is used. A
// change is followed by SET NAMES and RECONNECT.
INSTANTIATE_TEST_SUITE_P(
    Comparer, CharSetCases,
    ::testing::Values(CharSetCase{"Same", "UTF8", "utf8", 11, {}},
                      CharSetCase{"ToUtf8On25",
                                  "UTF8",
                                  "NONE",
                                  11,
                                  {"UPDATE RDB$DATABASE SET RDB$CHARACTER_SET_NAME = 'UTF8'",
                                   "SET NAMES UTF8", "RECONNECT"}},
                      CharSetCase{"ToNoneOn25",
                                  "",
                                  "WIN1252",
                                  11,
                                  {"UPDATE RDB$DATABASE SET RDB$CHARACTER_SET_NAME = Null",
                                   "SET NAMES NONE", "RECONNECT"}},
                      CharSetCase{"ToUtf8On30",
                                  "UTF8",
                                  "NONE",
                                  12,
                                  {"ALTER DATABASE SET DEFAULT CHARACTER SET UTF8",
                                   "SET NAMES UTF8", "RECONNECT"}}),
    [](const auto& i) { return std::string(i.param.name); });

// Without DbCharsetCompare, different charsets produce no statements.
TEST_F(ComparerFixture, CharacterSetIsLeftAloneWithoutTheOption) {
  M().IBServerOptions().SetDBCharSet("UTF8");
  T().IBServerOptions().SetDBCharSet("WIN1252");
  cmp.SetSQLExec(&exec);
  cmp.SyncDatabaseCharSet();
  EXPECT_EQ(exec.StatementsCount(), 0);
}

// AddWarning ties a warning text to the statement it concerns, and CompareDatabases empties that
// list before it writes.
TEST_F(ComparerFixture, WarningsAreClearedByEachComparison) {
  cmp.SetSQLExec(&exec);
  TStatement* st = exec.Add("ALTER DOMAIN D TYPE DATE", stStatement);
  cmp.AddWarning("D: TIMESTAMP to DATE", st);
  ASSERT_EQ(cmp.WrnScript().size(), 1u);
  EXPECT_EQ(cmp.WrnScript()[0].Statement, st);
  cmp.CompareDatabases();
  EXPECT_TRUE(cmp.WrnScript().empty());
}

}  // namespace

namespace {

// One change of each kind built so far comes out in the order of the passes:
// new domain (row 5), changed domain (15), new table (16), new column (17),
// dropped column (18), dropped domain (20).
class PassOrder : public ComparerFixture {
 protected:
  // Adds a domain of the given type with both character and byte length set to len, and returns
  // the stored object taken back from AddObj.
  TDmnData* Domain(TCustomObjs& c, const std::string& name, TDBFieldType type, int len) {
    auto d = std::make_unique<TDmnData>(&c);
    d->SetObjName(name);
    d->Data()->FieldType = type;
    d->Data()->CharLength = len;
    d->Data()->FieldLength = len;
    return dynamic_cast<TDmnData*>(c.AddObj(std::move(d)));
  }
  // Adds a table with integer columns whose positions are 0, 1, and so on, since each Position is
  // the field count before that field is added.
  TTblData* Table(TCustomObjs& c, const std::string& name, std::vector<std::string> cols) {
    auto t = std::make_unique<TTblData>(&c);
    t->SetObjName(name);
    auto* r = dynamic_cast<TTblData*>(c.AddObj(std::move(t)));
    for (const std::string& n : cols) {
      auto f = std::make_unique<TFldData>(&c);
      f->SetObjName(n);
      f->FieldType = iftInteger;
      f->Position = r->Flds.Count();
      r->AddField(std::move(f));
    }
    return r;
  }
};

// D_NEW exists only in master and D_OLD only in target; D_CHG differs in length, 20 against 10.
// T_NEW is new, and T_BOTH gains ADDED and loses GONE.
TEST_F(PassOrder, OneChangeOfEachKindInThePassesOrder) {
  Domain(M(), "D_NEW", iftVarchar, 10);
  Domain(M(), "D_CHG", iftVarchar, 20);
  Domain(T(), "D_CHG", iftVarchar, 10);
  Domain(T(), "D_OLD", iftInteger, 0);
  Table(M(), "T_NEW", {"ID"});
  Table(M(), "T_BOTH", {"ID", "ADDED"});
  Table(T(), "T_BOTH", {"ID", "GONE"});
  cmp.SetCompareObjects({coDomain, coTable});
  // Position updates are off, so the expected list holds only the six changes.
  cmp.IBServerOptions().IBCompareOptions().SetUpdateFieldPosition(false);
  cmp.SetSQLExec(&exec);
  cmp.CompareDatabases();
  std::vector<std::string> ops;
  // Only stStatement entries are kept, which leaves out the header's SET, CONNECT and dialect
  // statements.
  for (int i = 0; i < exec.StatementsCount(); ++i) {
    const TStatement* st = exec.GetStatement(i);
    if (st->Typ == stStatement)
      ops.push_back(std::string(ValueName(st->Operation)) + " " +
                    std::string(ValueName(st->ObjType)) + " " + st->ObjName);
  }
  EXPECT_EQ(ops, (std::vector<std::string>{
                     "odbCreate dboDomain D_NEW",
                     "odbAlter dboDomain D_CHG",
                     "odbCreate dboTable T_NEW",
                     "odbCreate dboField ADDED",
                     "odbDrop dboField GONE",
                     "odbDrop dboDomain D_OLD",
                 }));
  EXPECT_TRUE(errors.empty());
}

}  // namespace

// A target's on-disk structure names the server the script is written for.
TEST(ServerVersionOfOds, NamesTheServer) {
  // In these rows ODS 13.1 gives 5.0, 13.0 gives 4.0, any 12.x gives 3.0, 11.2 gives 2.5 and 10.1
  // gives 1.5.
  const struct {
    int major, minor;
    TIBSQLServerVersionType version;
  } rows[] = {{13, 1, st_Firebird_50}, {13, 0, st_Firebird_40}, {12, 2, st_Firebird_30},
              {12, 0, st_Firebird_30}, {11, 2, st_Firebird_25}, {10, 1, st_FireBird_15}};
  for (const auto& r : rows)
    EXPECT_EQ(ServerVersionOfOds(r.major, r.minor), r.version) << r.major << "." << r.minor;
}
