// Running the statement list against real Firebird 3 databases (embedded):
// one transaction per statement, failures rolled back, counted and passed
// over, the script-control statements, connecting, descriptions, blob files,
// locks held by other attachments and the executor's log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/access/dbcConnection_FIB.h"
#include "engine/script/dbcIBSQLExec.h"
#include "support/fbtest.h"
#include "support/zemdb.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kPassword = "Secret-Pw-7391";

bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

std::string Joined(const Lines& lines) {
  std::string r;
  for (const auto& l : lines) r += l + "\n";
  return r;
}

// A target database, the target component and the FIBPlus adapter on it, and
// the executor on the adapter with its log and errors collected.
struct Target {
  fbtest::NoEnvCredentials noEnv;
  fbtest::TempDatabase db;
  TFbDatabase CnnD;
  TDBCConnectionFIB cn;
  TIBSQLExec exec;
  Lines log, errors, cnErrors;

  explicit Target(const std::string& setup = "") : db("UTF8") {
    if (!setup.empty()) db.RunScript(setup);
    CnnD.SetName("CnnD");
    CnnD.SetDBName(db.path());
    CnnD.DBParams().SetText("lc_ctype=UTF8\nuser_name=SYSDBA\npassword=" + kPassword);
    cn.SetDatabase(&CnnD);
    cn.OnErrorMessage = [this](TObject*, const std::string& t) { cnErrors.push_back(t); };
    exec.SetName("SQLExec");
    exec.SetDBCConnection(&cn);
    exec.SetOnLogNextLine([this](TObject*, const std::string& t) { log.push_back(t); });
    exec.SetOnErrorMessage([this](TObject*, const std::string& t) { errors.push_back(t); });
  }

  TStatement* Ddl(const std::string& text, const std::string& name = "",
                  TDbObject kind = dboUnknown, TDbOperation op = odbUnknown) {
    return exec.Add(text, stStatement, name, kind, op);
  }
  std::string Scalar(const std::string& select) const { return zemdb::Scalar(db.path(), select); }
  bool HasRelation(const std::string& name) const {
    return Scalar("select count(*) from rdb$relations where rdb$relation_name = '" + name + "'") ==
           "1";
  }
  // Every log line and error text, for searching.
  std::string Everything() const { return Joined(log) + Joined(errors) + Joined(cnErrors); }
};

// Another attachment on the target that inserts a row into a table and keeps
// its transaction open: the table is in use until Release.
struct TableHolder {
  TFbDatabase other;
  TFbTransaction tr;
  TFbStatement ins;

  TableHolder(fbtest::TempDatabase& db, const std::string& table) {
    db.Configure(other);
    other.Open();
    tr.SetDefaultDatabase(&other);
    ins.SetDatabase(&other);
    ins.SetTransaction(&tr);
    ins.SetAutoStartTransaction(true);
    ins.SetSQLText("insert into " + table + " values (1)");
    ins.ExecQuery();
  }
  ~TableHolder() { Release(false); }
  // Ends the transaction and the attachment (its compiled insert with it).
  void Release(bool commit) {
    if (!other.Connected()) return;
    if (tr.Active()) commit ? tr.Commit() : tr.Rollback();
    other.Close();
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Continue and count

TEST(ScriptRun, FailingStatementIsRolledBackCountedAndTheRunGoesOn) {
  struct Case {
    bool breakOnError;
    bool thirdRuns;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.breakOnError ? "BreakOnError" : "no BreakOnError");
    Target t("create table A (ID integer);\ninsert into A values (1);\n");
    t.exec.SetBreakOnError(c.breakOnError);
    t.Ddl("CREATE TABLE B (ID INTEGER)", "B", dboTable, odbCreate);
    // Executes, then fails when committed (the stored row has no value for the
    // new NOT NULL column): only a rollback leaves the table as it was.
    TStatement* bad = t.exec.Add("ALTER TABLE A ADD X INTEGER NOT NULL", stStatement, "X", dboField,
                                 odbCreate, "A");
    t.Ddl("CREATE TABLE C (ID INTEGER)", "C", dboTable, odbCreate);

    EXPECT_FALSE(t.exec.ExecuteScript());
    EXPECT_EQ(t.exec.Errors(), 1);
    ASSERT_EQ(t.errors.size(), 1u) << Joined(t.errors);
    EXPECT_EQ(bad->ErrMsg, t.errors[0]);
    EXPECT_TRUE(Contains(bad->ErrMsg, "NOT NULL")) << bad->ErrMsg;
    EXPECT_TRUE(t.HasRelation("B"));
    EXPECT_EQ(t.Scalar("select count(*) from rdb$relation_fields where rdb$relation_name = 'A' "
                       "and rdb$field_name = 'X'"),
              "0");
    EXPECT_EQ(t.HasRelation("C"), c.thirdRuns);
    EXPECT_EQ(t.Scalar("select count(*) from A"), "1");
    EXPECT_FALSE(t.cn.Connected()) << "the run started disconnected";
    EXPECT_EQ(t.log.back(), "< Script executed: 1 errors... >");
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "< Break on Error! >"),
              c.breakOnError ? 1 : 0);
  }
}

// A statement of a loaded script that changes rows is committed by itself: a
// later statement that fails and is rolled back does not take it along.
TEST(ScriptRun, RowChangeStaysWhenTheNextStatementFails) {
  Target t("create table A (ID integer);\n");
  t.exec.Add("INSERT INTO A VALUES (7)", stInsert, "A", dboTable, odbInsert);
  t.Ddl("CREATE TABLE A (ID INTEGER)", "A", dboTable, odbCreate);  // exists already
  EXPECT_FALSE(t.exec.ExecuteScript());
  EXPECT_EQ(t.exec.Errors(), 1);
  EXPECT_EQ(t.Scalar("select list(ID) from A"), "7");
}

// A handler that raises ends the run: what ran stays committed, nothing is
// left open, and the connection is disconnected again as it was found.
TEST(ScriptRun, HandlerThatRaisesLeavesTheConnectionAsItWasFound) {
  Target t;
  t.exec.SetOnAfterStatementExecute([](TObject*, int) { throw Exception("stop here"); });
  t.Ddl("CREATE TABLE A (ID INTEGER)", "A", dboTable, odbCreate);
  t.Ddl("CREATE TABLE B (ID INTEGER)", "B", dboTable, odbCreate);
  EXPECT_THROW(t.exec.ExecuteScript(), Exception);
  EXPECT_FALSE(t.cn.Connected());
  EXPECT_TRUE(t.HasRelation("A"));
  EXPECT_FALSE(t.HasRelation("B"));
  EXPECT_EQ(t.cn.Transaction().TRParams().Text(), "concurrency\r\nnowait\r\n");
}

TEST(ScriptRun, EmptyListAndMissingConnection) {
  Target t;
  EXPECT_TRUE(t.exec.ExecuteScript());
  EXPECT_EQ(t.log, Lines{"Update script is empty."});
  EXPECT_FALSE(t.cn.Connected());

  TIBSQLExec alone;
  alone.SetName("Exec2");
  Lines errors;
  alone.SetOnErrorMessage([&](TObject*, const std::string& e) { errors.push_back(e); });
  alone.Add("CREATE TABLE T (ID INTEGER)", stStatement);
  EXPECT_FALSE(alone.ExecuteScript());
  EXPECT_EQ(errors, Lines{"TIBSQLExec(Exec2): Connection property not assigned."});
  EXPECT_EQ(alone.Errors(), 1);
}

// A body refers to its variables with a leading colon: DDL runs with
// parameter scanning off, so the text reaches the server as written.
TEST(ScriptRun, ProcedureBodyWithColonVariablesRunsUnchanged) {
  Target t("create table A (ID integer);\n");
  t.exec.Add(
      "CREATE PROCEDURE P (N INTEGER)\r\nRETURNS (R INTEGER)\r\nAS\r\nDECLARE VARIABLE V "
      "INTEGER;\r\nBEGIN\r\n  V = :N * 2;\r\n  R = :V;\r\n  INSERT INTO A VALUES (:V);\r\n  "
      "SUSPEND;\r\nEND",
      stProcedure, "P", dboProcedure, odbCreate);
  EXPECT_TRUE(t.exec.ExecuteScript()) << Joined(t.errors);
  EXPECT_EQ(t.Scalar("select R from P(21)"), "42");
}

// ---------------------------------------------------------------------------
// Script-control statements

// Taken by the executor and never sent: sent, each of them would fail on the
// server, and the run would count it.
TEST(ScriptRun, ScriptControlStatementsAreNotSentToTheServer) {
  struct Case {
    TStatType typ;
    const char* text;
    const char* name;
  };
  const Case cases[] = {
      {stSqlDialect, "SET SQL DIALECT 1", "1"},     {stSet, "SET AUTODDL ON", ""},
      {st_Commit, "COMMIT WORK;", "COMMIT WORK"},   {stComment, "/* Create table... */", "/*  */"},
      {stSetNames, "SET NAMES WIN1258", "WIN1258"}, {stCharSet, "SET CHARACTER SET X", ""},
      {stSelect, "SELECT * FROM NOWHERE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Target t;
    t.exec.SetShowFullLog(true);
    t.exec.Add(c.text, c.typ, c.name);
    t.Ddl("CREATE TABLE T (ID INTEGER)", "T", dboTable, odbCreate);
    EXPECT_TRUE(t.exec.ExecuteScript()) << Joined(t.errors);
    EXPECT_TRUE(t.HasRelation("T"));
    EXPECT_FALSE(Contains(Joined(t.log), c.text)) << Joined(t.log);
  }
}

// An EXECUTE BLOCK read from a script is run like any other statement: a
// guarded drop or a data fix in a written script must not be skipped.
TEST(ScriptRun, ExecuteBlockOfALoadedScriptRuns) {
  Target t("create table A (ID integer);\ninsert into A values (1);\n");
  t.exec.Add(
      "EXECUTE BLOCK AS\r\nBEGIN\r\n  IF (EXISTS(SELECT 1 FROM A)) THEN\r\n"
      "    EXECUTE STATEMENT 'CREATE TABLE B (ID INTEGER)';\r\nEND",
      stExecuteBlock);
  EXPECT_TRUE(t.exec.ExecuteScript()) << t.Everything();
  EXPECT_TRUE(t.HasRelation("B")) << t.Everything();
  EXPECT_EQ(t.exec.Errors(), 0);
}

TEST(ScriptRun, SetNamesSetsOnlyTheExecutorsCharacterSet) {
  Target t;
  t.exec.Add("SET NAMES win1258", stSetNames, "win1258");
  EXPECT_TRUE(t.exec.ExecuteScript());
  EXPECT_EQ(t.exec.IBServerOptions().DBCharSet(), "WIN1258");
  EXPECT_EQ(t.exec.Errors(), 0);
}

TEST(ScriptRun, PasswordClausesAreLeftOutOfShownTexts) {
  struct Case {
    const char *text, *shown;
  };
  const Case cases[] = {
      {"CONNECT 'db' USER 'U' PASSWORD 'p' ROLE 'R'", "CONNECT 'db' USER 'U' ROLE 'R'"},
      {"connect 'db' password 'it''s'", "connect 'db'"},
      {"CREATE DATABASE 'db'\r\nUSER 'U' PASSWORD\r\n  'p'\r\nPAGE_SIZE 8192",
       "CREATE DATABASE 'db'\r\nUSER 'U'\r\nPAGE_SIZE 8192"},
      {"ALTER USER U PASSWORD = 'p'", "ALTER USER U"},
      // Only the keyword outside strings, names and comments.
      {"CONNECT '/d/PASSWORD ''x''.fdb'", "CONNECT '/d/PASSWORD ''x''.fdb'"},
      {"SELECT \"PASSWORD\" FROM T /* PASSWORD 'x' */",
       "SELECT \"PASSWORD\" FROM T /* PASSWORD 'x' */"},
      {"SELECT MY_PASSWORD FROM T WHERE MY_PASSWORD = 'x'",
       "SELECT MY_PASSWORD FROM T WHERE MY_PASSWORD = 'x'"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutPasswords(c.text), c.shown) << c.text;
  // A message is no SQL: an apostrophe opens no string, a quoted statement is cut too.
  const Case messages[] = {
      {"can't run CONNECT 'db' USER 'U' PASSWORD 'p''q' ROLE 'R'",
       "can't run CONNECT 'db' USER 'U' ROLE 'R'"},
      {"statement \"ALTER USER U PASSWORD = 'p'\" failed", "statement \"ALTER USER U\" failed"},
      {"no PASSWORD given, MY_PASSWORD 'x' stays", "no PASSWORD given, MY_PASSWORD 'x' stays"},
  };
  for (const Case& c : messages) {
    EXPECT_EQ(WithoutPasswords(c.text, TPasswordsIn::Message), c.shown) << c.text;
    EXPECT_EQ(WithoutPasswords(c.text), c.text) << c.text;
  }
  TIBSQLExec exec;
  EXPECT_EQ(exec.Add("CONNECT 'db' USER 'U' PASSWORD 'p'", stConnect)->Caption(),
            "CONNECT 'db' USER 'U'");
}

TEST(ScriptRun, ParseConnectReadsTheQuotedValuesInOrder) {
  struct Case {
    const char* text;
    const char *db, *user, *password, *role;
  };
  const Case cases[] = {
      {"CONNECT 'srv:D:\\DB\\A.FDB' USER 'SYSDBA' PASSWORD 'pw' ROLE 'R1'", "srv:D:\\DB\\A.FDB",
       "SYSDBA", "pw", "R1"},
      {"connect '/data/zem.fdb' user 'U' password 'p'", "/data/zem.fdb", "U", "p", ""},
      {"CONNECT 'A.FDB'", "A.FDB", "", "", ""},
      {"  connect\r\n  '/x.fdb'\r\n  user 'U'", "/x.fdb", "U", "", ""},
      {"", "", "", "", ""},
      // A doubled quote stands for one, as the CONNECT text is written.
      {"CONNECT '/d/O''HARA.FDB' USER 'O''NEIL' PASSWORD 'it''s'", "/d/O'HARA.FDB", "O'NEIL",
       "it's", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TIBSQLExec exec;
    exec.ConnectionOptions().SetRoleName("stale");
    exec.ParseConnect(c.text);
    const TConnectionOptions& co = exec.ConnectionOptions();
    EXPECT_EQ(co.DatabaseName(), c.db);
    EXPECT_EQ(co.UserName(), c.user);
    EXPECT_EQ(co.Password(), c.password);
    EXPECT_EQ(co.RoleName(), c.role);
  }
}

// The header CONNECT connects the disconnected connection; the end of the run
// disconnects it again. The password of the CONNECT text and of the component
// shows in no log line and no error, also when the connect fails.
TEST(ScriptRun, ConnectStatementConnectsLogsAndNeverShowsThePassword) {
  for (bool reachable : {true, false}) {
    SCOPED_TRACE(reachable ? "reachable" : "missing database");
    Target t;
    if (!reachable) t.CnnD.SetDBName(t.db.dir().file("missing.fdb"));
    t.exec.SetShowFullLog(true);
    const std::string target = t.CnnD.DBName();
    const std::string connect =
        "CONNECT '" + target + "' USER 'SYSDBA' PASSWORD '" + kPassword + "'";
    t.exec.Add(connect, stConnect)->Disabled = true;  // logged as skipped, with its text
    t.exec.Add(connect, stConnect);
    t.Ddl("CREATE TABLE T (ID INTEGER)", "T", dboTable, odbCreate);
    const bool ok = t.exec.ExecuteScript();
    EXPECT_FALSE(t.cn.Connected());
    EXPECT_FALSE(Contains(t.Everything(), kPassword)) << t.Everything();
    if (reachable) {
      EXPECT_TRUE(ok) << Joined(t.errors);
      EXPECT_EQ(t.exec.ConnectionOptions().Password(), kPassword);
      EXPECT_EQ(t.log, (Lines{"Updating target database...", "< Skipping statement >:",
                              "// CONNECT '" + target + "' USER 'SYSDBA'",
                              "Connect: \"" + target + "\"", "Dialect: 3. DBCharSet: UTF8.",
                              "< Exec SQL >:", "CREATE TABLE T (ID INTEGER)",
                              "< Script executed succesfully! >"}));
      EXPECT_TRUE(t.HasRelation("T"));
    } else {
      EXPECT_FALSE(ok);
      ASSERT_FALSE(t.errors.empty());
      EXPECT_TRUE(Contains(t.errors[0], "missing.fdb")) << t.errors[0];
      EXPECT_TRUE(t.cnErrors.empty()) << "the executor takes the connection's reports";
      EXPECT_EQ(t.log.back(),
                "< Script executed: " + std::to_string(t.exec.Errors()) + " errors... >");
    }
  }
}

TEST(ScriptRun, ConnectToAndDisconnectFromDatabaseLogTheDatabase) {
  Target t;
  t.exec.ConnectToDatabase();
  EXPECT_TRUE(t.cn.Connected()) << Joined(t.errors);
  t.exec.DisconnectFromDatabase();
  t.exec.DisconnectFromDatabase();  // not connected: nothing
  EXPECT_FALSE(t.cn.Connected());
  EXPECT_EQ(t.log,
            (Lines{"Connect: \"" + t.db.path() + "\"", "Disconnect: \"" + t.db.path() + "\""}));
  EXPECT_EQ(t.exec.Errors(), 0);
}

// RECONNECT gives what follows a new attachment. A Firebird 3 server shares
// its metadata among attachments, so there the new attachment is made only
// when a statement meets an object in use (that statement then runs again on
// it), or at once when SET NAMES or SET SQL DIALECT came before.
TEST(ScriptRun, ReconnectMakesANewAttachmentWhenItIsNeeded) {
  const std::string note = "INSERT INTO A SELECT CURRENT_CONNECTION FROM RDB$DATABASE";
  struct TCase {
    const char* what;
    bool setNames;            // SET NAMES before the RECONNECT
    bool objectInUse;         // the statement after it meets a table in use
    const char* attachments;  // distinct attachments that inserted
  } cases[] = {
      {"deferred", false, false, "1"},
      {"after SET NAMES", true, false, "2"},
      {"an object in use", false, true, "2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Target t("create table A (CN bigint);\ncreate table B (ID integer);\n");
    // Another attachment holds table B in use until the executor reconnects.
    std::optional<TableHolder> holder;
    if (c.objectInUse) holder.emplace(t.db, "B");
    t.exec.SetOnLogNextLine([&](TObject*, const std::string& line) {
      t.log.push_back(line);
      if (line == "ReConnect (an object is in use)..." && holder) holder->Release(true);
    });
    t.exec.SetLockTimeout(0);

    t.exec.Add(note, stInsert, "A", dboTable, odbInsert);
    if (c.setNames) t.exec.Add("SET NAMES UTF8", stSetNames, "UTF8");
    t.exec.Add("RECONNECT", stReconnect);
    t.Ddl("DROP TABLE B", "B", dboTable, odbDrop);
    t.exec.Add(note, stInsert, "A", dboTable, odbInsert);
    EXPECT_TRUE(t.exec.ExecuteScript()) << Joined(t.errors) << Joined(t.log);
    EXPECT_EQ(t.exec.Errors(), 0);
    EXPECT_FALSE(t.HasRelation("B"));
    EXPECT_EQ(t.Scalar("select count(distinct CN) from A"), c.attachments);
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "ReConnect..."), 1);
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "ReConnect (an object is in use)..."),
              c.objectInUse ? 1 : 0);
    EXPECT_FALSE(t.cn.Connected());
  }
}

TEST(ScriptRun, CreateDatabaseCreatesConnectsAndRunsTheRest) {
  Target t;
  const std::string fresh = t.db.dir().file("fresh.fdb");
  t.exec.ConnectionOptions().SetDatabaseName(fresh);
  t.exec.ConnectionOptions().SetUserName("SYSDBA");
  t.exec.ConnectionOptions().SetPassword(kPassword);
  t.exec.IBServerOptions().SetDBCharSet("UTF8");
  t.exec.Add("CREATE DATABASE '" + fresh + "'", stCreateDb);
  t.Ddl("CREATE TABLE T (ID INTEGER)", "T", dboTable, odbCreate);
  EXPECT_TRUE(t.exec.ExecuteScript()) << Joined(t.errors);
  EXPECT_FALSE(t.cn.Connected());
  EXPECT_EQ(
      zemdb::Scalar(fresh, "select count(*) from rdb$relations where rdb$relation_name = 'T'"),
      "1");
  EXPECT_FALSE(Contains(t.Everything(), kPassword));

  // A database that cannot be made: one failure, with the name and Firebird's reason.
  Target u;
  u.exec.ConnectionOptions().SetDatabaseName(u.db.dir().file("no/such/folder/x.fdb"));
  u.exec.ConnectionOptions().SetUserName("SYSDBA");
  u.exec.Add("CREATE DATABASE 'x'", stCreateDb);
  EXPECT_FALSE(u.exec.ExecuteScript());
  ASSERT_EQ(u.errors.size(), 1u) << Joined(u.errors);
  EXPECT_EQ(u.exec.Errors(), 1);
  EXPECT_TRUE(Contains(u.errors[0], "Cannot create the database \"")) << u.errors[0];
  EXPECT_TRUE(Contains(u.errors[0], "x.fdb")) << u.errors[0];
  EXPECT_TRUE(Contains(u.errors[0], "No such file or directory")) << u.errors[0];
}

// ---------------------------------------------------------------------------
// Descriptions

// A Firebird 3 server refuses updates of its system tables: the description of
// every kind goes through COMMENT ON, with the text stored exactly.
TEST(ScriptRun, DescriptionsReachAFirebird3Database) {
  struct Case {
    TDbObject kind;
    const char *name, *owner, *readBack;
  };
  const Case cases[] = {
      {dboTable, "T", "", "select rdb$description from rdb$relations where rdb$relation_name='T'"},
      {dboView, "V", "", "select rdb$description from rdb$relations where rdb$relation_name='V'"},
      {dboField, "ID", "T",
       "select rdb$description from rdb$relation_fields where rdb$relation_name='T' and "
       "rdb$field_name='ID'"},
      {dboProcedure, "P", "",
       "select rdb$description from rdb$procedures where rdb$procedure_name='P'"},
      {dboParam, "N", "P",
       "select rdb$description from rdb$procedure_parameters where rdb$procedure_name='P' and "
       "rdb$parameter_name='N'"},
      {dboTrigger, "TR", "",
       "select rdb$description from rdb$triggers where rdb$trigger_name='TR'"},
      {dboException, "E", "",
       "select rdb$description from rdb$exceptions where rdb$exception_name='E'"},
      {dboIndex, "IX", "", "select rdb$description from rdb$indices where rdb$index_name='IX'"},
      {dboDomain, "D", "", "select rdb$description from rdb$fields where rdb$field_name='D'"},
      {dboGenerator, "G", "",
       "select rdb$description from rdb$generators where rdb$generator_name='G'"},
      {dboRole, "R", "", "select rdb$description from rdb$roles where rdb$role_name='R'"},
      {dboFunction, "F", "",
       "select rdb$description from rdb$functions where rdb$function_name='F'"},
      {dboDatabase, "", "", "select rdb$description from rdb$database"},
      // A lower-case name is a quoted name.
      {dboTable, "low", "",
       "select rdb$description from rdb$relations where rdb$relation_name='low'"},
  };
  Target t(
      "create domain D integer;\n"
      "create table T (ID D);\n"
      "create table \"low\" (ID integer);\n"
      "create view V as select ID from T;\n"
      "create index IX on T (ID);\n"
      "create exception E 'e';\n"
      "create generator G;\n"
      "create role R;\n"
      "declare external function F integer returns integer by value entry_point 'f' "
      "module_name 'm';\n"
      "set term ^;\n"
      "create procedure P (N integer) as begin end^\n"
      "create trigger TR for T before insert as begin end^\n"
      "set term ;^\n");
  const std::string text = "Khách hàng O'Brien\r\nsecond line";
  for (const Case& c : cases) {
    TStatement* st = t.exec.Add("UPDATE RDB$... (the text of the script)", stDescription, c.name,
                                c.kind, odbDescription, c.owner);
    st->Description = text;
  }
  EXPECT_TRUE(t.exec.ExecuteScript()) << Joined(t.errors);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readBack);
    EXPECT_EQ(t.Scalar(c.readBack), text);
  }
  EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "<Update Description>"),
            static_cast<long>(std::size(cases)));
}

// The choice follows the server that the connection's facts name: told it is
// a 2.5 server, the executor writes the system table, which this Firebird 3
// server refuses, as it would refuse the script of a 2.5 target.
TEST(ScriptRun, DescriptionPathFollowsTheServerOfTheConnection) {
  struct Case {
    const char* serverVersion;
    bool stored;
  };
  for (const Case c :
       {Case{"WI-V2.5.9.27139 Firebird 2.5", false}, Case{"LI-V3.0.11.33637 Firebird 3.0", true}}) {
    SCOPED_TRACE(c.serverVersion);
    Target t("create table T (ID integer);\n");
    t.cn.SetConnected(true);
    ASSERT_TRUE(t.cn.Connected());
    t.cn.IBServerOptions().IBDatabaseOptions().ServerVersion = c.serverVersion;
    t.exec.Add("UPDATE RDB$RELATIONS ...", stDescription, "T", dboTable, odbDescription)
        ->Description = "d";
    EXPECT_EQ(t.exec.ExecuteScript(), c.stored) << Joined(t.errors);
    t.cn.SetConnected(false);
    EXPECT_EQ(t.Scalar("select rdb$description from rdb$relations where rdb$relation_name='T'"),
              c.stored ? "d" : "<null>");
    if (!c.stored) {
      ASSERT_EQ(t.errors.size(), 1u);
      EXPECT_TRUE(Contains(t.errors[0], "not allowed for system table RDB$RELATIONS"))
          << t.errors[0];
    }
  }
}

// With the COMMENT ON mode the statement's own text is run.
TEST(ScriptRun, DescriptionInCommentModeRunsTheStatementText) {
  Target t("create table T (ID integer);\n");
  t.exec.IBServerOptions().IBCompareOptions().SetUpdateDescriptionMode(udComment);
  TStatement* st = t.exec.Add("COMMENT ON TABLE T IS\r\n'from the text'", stDescription, "T",
                              dboTable, odbDescription);
  st->Description = "from the field";
  EXPECT_TRUE(t.exec.ExecuteScript()) << Joined(t.errors);
  EXPECT_EQ(t.Scalar("select rdb$description from rdb$relations where rdb$relation_name='T'"),
            "from the text");
}

TEST(ScriptRun, FirebirdServerMajorFromTheDatabaseFacts) {
  struct Case {
    const char* version;
    int ods;
    int major;
  };
  const Case cases[] = {
      {"LI-V3.0.11.33637 Firebird 3.0", 12, 3},
      {"WI-V2.5.9.27139 Firebird 2.5", 11, 2},
      {"LI-V4.0.2.2816 Firebird 4.0\r\nLI-V4.0.2.2816 Firebird 4.0/tcp (h)/P17:C", 13, 4},
      {"WI-V7.5.1.80 InterBase 7.5", 11, 0},
      {"", 12, 3},
      {"", 11, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    TIBDatabaseOptions facts;
    facts.ServerVersion = c.version;
    facts.ODSMajorVersion = c.ods;
    EXPECT_EQ(FirebirdServerMajor(facts), c.major) << c.version << " ODS " << c.ods;
  }
}

// ---------------------------------------------------------------------------
// The executor's log

TEST(ScriptRun, LogLinesWithAndWithoutFullLog) {
  struct Case {
    bool full;
    Lines expected;
  };
  const Case cases[] = {
      {false,
       {"Updating target database...", "< Skipping statement >: OLD: drop",
        "< Exec SQL >: T: create", "<Update Description>", "< Script executed succesfully! >"}},
      {true,
       {"Updating target database...", "< Skipping statement >:", "// DROP TABLE OLD",
        "// /* gone */", "< Exec SQL >:", "CREATE TABLE T (\r\n  ID INTEGER\r\n)",
        "< Update Description >:", "COMMENT ON TABLE T IS 'd'",
        "< Script executed succesfully! >"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full ? "ShowFullLog" : "captions");
    Target t;
    t.exec.SetShowFullLog(c.full);
    t.Ddl("DROP TABLE OLD\r\n/* gone */", "OLD", dboTable, odbDrop)->Disabled = true;
    t.exec.Add("SET AUTODDL ON", stSet);
    t.Ddl("  CREATE TABLE T (\r\n  ID INTEGER\r\n)  \r\n", "T", dboTable, odbCreate);
    t.exec.Add("COMMENT ON TABLE T IS 'd'", stDescription, "T", dboTable, odbDescription)
        ->Description = "d";
    EXPECT_TRUE(t.exec.ExecuteScript()) << Joined(t.errors);
    EXPECT_EQ(t.log, c.expected);
  }
}

// Progress and the statement events come once per statement, in order.
TEST(ScriptRun, ProgressAndStatementEvents) {
  Target t;
  Lines events;
  t.exec.SetOnProgressUpdate([&](TObject*, int v, int m) {
    events.push_back("progress " + std::to_string(v) + "/" + std::to_string(m));
  });
  t.exec.SetOnBeforeStatementExecute(
      [&](TObject*, int i) { events.push_back("before " + std::to_string(i)); });
  t.exec.SetOnAfterStatementExecute(
      [&](TObject*, int i) { events.push_back("after " + std::to_string(i)); });
  t.exec.AddComment("/* c */");
  t.Ddl("CREATE TABLE T (ID INTEGER)");
  EXPECT_TRUE(t.exec.ExecuteScript());
  EXPECT_EQ(events, (Lines{"progress 0/1", "before 0", "progress 0/1", "after 0", "before 1",
                           "progress 1/1", "after 1"}));
}

// ---------------------------------------------------------------------------
// Locks held by other attachments

// Another attachment writes the table and keeps its transaction open: a
// statement that needs the table to itself waits for the lock timeout (or,
// with none, not at all), then fails with Firebird's text, and the run goes on.
TEST(ScriptRun, StatementBlockedByAnotherAttachmentFailsWithinTheLockTimeout) {
  struct Case {
    int lockTimeout;
    const char* firebirdText;
  };
  for (const Case c : {Case{1, "lock time-out on wait transaction"},
                       Case{0, "lock conflict on no wait transaction"}}) {
    SCOPED_TRACE(c.firebirdText);
    Target t("create table A (ID integer);\n");
    TableHolder holder(t.db, "A");  // not committed while the script runs

    t.exec.SetLockTimeout(c.lockTimeout);
    TStatement* blocked = t.Ddl("DROP TABLE A", "A", dboTable, odbDrop);
    t.Ddl("CREATE TABLE B (ID INTEGER)", "B", dboTable, odbCreate);
    EXPECT_FALSE(t.exec.ExecuteScript());
    EXPECT_EQ(t.exec.Errors(), 1);
    EXPECT_TRUE(Contains(blocked->ErrMsg, c.firebirdText)) << blocked->ErrMsg;
    EXPECT_TRUE(Contains(blocked->ErrMsg, "object TABLE \"A\" is in use")) << blocked->ErrMsg;
    EXPECT_TRUE(t.HasRelation("B"));
    holder.Release(true);
    EXPECT_TRUE(t.HasRelation("A"));
    EXPECT_EQ(t.Scalar("select count(*) from A"), "1");
    // The adapter's own settings are back after the run.
    EXPECT_EQ(t.cn.Transaction().TRParams().Text(), "concurrency\r\nnowait\r\n");
  }
}

// ---------------------------------------------------------------------------
// Blob files and parameters

TEST(ScriptRun, BlobFileParametersAndSuppliedValues) {
  Target t("create table A (ID integer, B blob sub_type 0, N varchar(20));\n");
  const std::string bytes = std::string("abc\0\xff", 5) + "xyz";
  {
    std::ofstream f(t.db.dir().file("data.lob"), std::ios::binary);
    f << bytes;
  }
  t.exec.SetScriptFileName(t.db.dir().file("update.sql"));
  t.exec.SetOnGetParamValue(
      [](TObject*, TDBCParam* p) { p->SetAsString("from event " + p->Name()); });
  t.exec.Add("SET BLOBFILE 'data.lob'", stSetBlobFile, "data.lob");
  t.exec.Add("INSERT INTO A (ID, B) VALUES (1, :H00000000_00000005)", stInsert, "A");
  t.exec.Add("INSERT INTO A (ID, B) VALUES (2, :h00000005_00000003)", stInsert, "A");
  t.exec.Add("INSERT INTO A (ID, B) VALUES (3, :H00000000_00000000)", stInsert, "A");
  t.exec.Add("INSERT INTO A (ID, N) VALUES (4, :X)", stInsert, "A");
  t.exec.Add("INSERT INTO A (ID, B) VALUES (5, :H00000006_00000010)", stInsert, "A");  // too long
  EXPECT_FALSE(t.exec.ExecuteScript());
  EXPECT_EQ(t.exec.Errors(), 1) << Joined(t.errors);
  EXPECT_EQ(t.exec.BlobFileName(), t.db.dir().file("data.lob"));
  const zemdb::TRows rows = zemdb::Rows(t.db.path(), "select ID, B, N from A order by ID");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][1], bytes.substr(0, 5));
  EXPECT_EQ(rows[1][1], "xyz");
  EXPECT_EQ(rows[2][1], "");
  EXPECT_EQ(rows[3][2], "from event X");
}

TEST(ScriptRun, BlobFileErrors) {
  struct Case {
    const char* file;
    bool withScript;
    const char* error;
  };
  const Case cases[] = {
      {"data.lob", false, "ScriptFileName not specified (for BlobFile)."},
      {"missing.lob", true, "BlobFile not found: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Target t;
    if (c.withScript) t.exec.SetScriptFileName(t.db.dir().file("update.sql"));
    t.exec.Add(std::string("SET BLOBFILE '") + c.file + "'", stSetBlobFile, c.file);
    EXPECT_FALSE(t.exec.ExecuteScript());
    ASSERT_EQ(t.errors.size(), 1u);
    EXPECT_TRUE(t.errors[0].starts_with(c.error)) << t.errors[0];
  }
}

// ---------------------------------------------------------------------------
// One statement outside a run

TEST(ScriptRun, SingleStatementIsCommittedAndDisabledOrRolledBack) {
  Target t;
  t.cn.SetConnected(true);
  TStatement* ok = t.Ddl("CREATE TABLE T (ID INTEGER)", "T", dboTable, odbCreate);
  TStatement* bad = t.Ddl("CREATE TABLE T (ID INTEGER)", "T", dboTable, odbCreate);
  t.exec.ExecuteStatement(ok);
  t.exec.ExecuteStatement(bad);
  EXPECT_TRUE(ok->Disabled);
  EXPECT_FALSE(bad->Disabled);
  EXPECT_TRUE(Contains(bad->ErrMsg, "T")) << bad->ErrMsg;
  EXPECT_EQ(t.exec.Errors(), 1);
  EXPECT_EQ(t.log, (Lines{"T: create", "T: create"}));
  EXPECT_TRUE(t.cn.Connected());
  EXPECT_TRUE(t.cn.InTransaction());
  EXPECT_TRUE(t.HasRelation("T"));
}

// ---------------------------------------------------------------------------
// A target on a server

// The header CONNECT as the comparer writes it carries the password in clear;
// over TCP, with the right and with a wrong password, no log line and no error
// shows either password.
TEST(ScriptRun, RemoteTargetConnectsWithoutShowingAPassword) {
  const auto srv = fbtest::PrivateServer();
  ASSERT_TRUE(srv) << fbtest::NoServerHint();
  fbtest::NoEnvCredentials noEnv;
  fbtest::ServerDatabase rdb(*srv, "UTF8");
  const std::string wrong = "Wrong-" + kPassword;
  for (bool rightPassword : {true, false}) {
    SCOPED_TRACE(rightPassword ? "right password" : "wrong password");
    TFbDatabase CnnD;
    rdb.Configure(CnnD);
    if (!rightPassword) CnnD.SetDBParam("password", wrong);
    TDBCConnectionFIB cn;
    cn.SetDatabase(&CnnD);
    TIBSQLExec exec;
    Lines log, errors;
    exec.SetOnLogNextLine([&](TObject*, const std::string& t) { log.push_back(t); });
    exec.SetOnErrorMessage([&](TObject*, const std::string& t) { errors.push_back(t); });
    exec.SetDBCConnection(&cn);
    exec.SetShowFullLog(true);
    exec.IBServerOptions().IBCompareOptions().SetUseRECONNECT(false);
    exec.ConnectionOptions().SetDatabaseName(rdb.name());
    exec.ConnectionOptions().SetUserName(srv->user);
    exec.ConnectionOptions().SetPassword(rightPassword ? srv->password : wrong);
    exec.AddReConnect();
    ASSERT_EQ(exec.StatementsCount(), 1);
    ASSERT_TRUE(Contains(exec.GetStatement(0)->TrimmedText(), "PASSWORD"));
    const std::string table = rightPassword ? "T1" : "T2";
    exec.Add("CREATE TABLE " + table + " (ID INTEGER)", stStatement, table, dboTable, odbCreate);

    const bool ok = exec.ExecuteScript();
    const std::string all = Joined(log) + Joined(errors);
    EXPECT_FALSE(Contains(all, srv->password)) << all;
    EXPECT_FALSE(Contains(all, wrong)) << all;
    EXPECT_FALSE(cn.Connected());
    if (rightPassword) {
      EXPECT_TRUE(ok) << all;
      EXPECT_TRUE(std::count(log.begin(), log.end(), "Connect: \"" + rdb.name() + "\"")) << all;
      TFbDatabase check;
      rdb.Configure(check);
      check.Open();
      TFbTransaction tr;
      tr.SetDefaultDatabase(&check);
      TFbDataSet q;
      q.SetDatabase(&check);
      q.SetTransaction(&tr);
      q.SetSQLText("select count(*) from rdb$relations where rdb$relation_name = 'T1'");
      q.Open();
      EXPECT_EQ(q.Fields(0).AsString(), "1");
      q.Close();
      tr.Commit();
      check.Close();
    } else {
      EXPECT_FALSE(ok);
      ASSERT_FALSE(errors.empty());
      EXPECT_TRUE(Contains(errors[0], srv->user)) << errors[0];
    }
  }
}
