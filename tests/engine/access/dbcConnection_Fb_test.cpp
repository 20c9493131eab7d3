// The two Firebird adapters against real Firebird 3 (embedded for local files,
// the private test server for a remote database).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/access/dbcConnection_FIB.h"
#include "engine/access/dbcConnection_IBO.h"
#include "support/fbtest.h"

namespace {

// Substring test, so error texts and reports can be checked by the part that matters without
// matching their whole wording.
bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// What an adapter reported.
struct Events {
  // One counter per event kind; tests compare them with 1 or 2 to show an event fires once per
  // connect or disconnect, not once per internal reattach.
  int before = 0, after = 0, beforeDis = 0, afterDis = 0;
  // Each error message text in the order it was raised; tests read the first or the last for the
  // cause of a failure.
  std::vector<std::string> errors;
  // Replaces the connection's five handlers with lambdas that capture this, so the counts land in
  // this object.
  void Wire(TDBCCustomConnection& c) {
    c.OnBeforeConnect = [this](TObject*) { ++before; };
    c.OnAfterConnect = [this](TObject*) { ++after; };
    c.OnBeforeDisconnect = [this](TObject*) { ++beforeDis; };
    c.OnAfterDisconnect = [this](TObject*) { ++afterDis; };
    c.OnErrorMessage = [this](TObject*, const std::string& t) { errors.push_back(t); };
  }
};

// The target database component as the window sets it up, on a test database.
void SetUpCnnD(TFbDatabase& db, const std::string& name) {
  db.SetName("CnnD");
  db.SetDBName(name);
  // Parameters separated by a bare newline; the first test expects Text() to give them back with
  // CRLF endings, the last line ended too.
  db.DBParams().SetText("lc_ctype=UTF8\npassword=tablerock\nuser_name=SYSDBA");
  db.SetSQLDialect(3);
}

// The target database component on a test database and the FIBPlus adapter on
// it, its events counted.
struct FIBOnCnnD {
  // Declared before cn, so the component is built before the adapter and destroyed after it; tests
  // unpack the three members by structured binding, which needs this order.
  TFbDatabase CnnD;
  TDBCConnectionFIB cn;
  Events ev;
  // Only sets up and wires: nothing connects until a test calls SetConnected(true).
  explicit FIBOnCnnD(const std::string& name) {
    SetUpCnnD(CnnD, name);
    cn.SetDatabase(&CnnD);
    ev.Wire(cn);
  }
};

// The number of the attachment that reads it (attachments of a database are
// numbered in order).
std::int64_t CurrentConnection(TDBCCustomConnection& cn) {
  // Runs on the adapter's own attachment, so the number read is the one the adapter's connect
  // produced.
  auto q = cn.CreateQuery(nullptr);
  q->SQL()->SetText("select current_connection from rdb$database");
  q->Open();
  return q->Fields()->operator[](0)->AsInt64();
}

// Keeps the database open (so that its own background attachments stay) and
// tells the number the next attachment gets.
struct AttachmentCounter {
  TFbDatabase db;
  TFbTransaction tr;
  // Opens its own attachment at once and keeps it for the test's length, so the numbering has a
  // fixed point before the adapter connects.
  explicit AttachmentCounter(const fbtest::TempDatabase& t) {
    t.Configure(db);
    db.Open();
    tr.SetDefaultDatabase(&db);
  }
  // Reads this attachment's number and adds one. For example, if it reads 40, a connect that
  // attaches once gives 41 and one that attaches and then reattaches gives 42, the next + 1 the
  // reopen tests expect.
  std::int64_t Next() {
    TFbDataSet q;
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    q.SetSQLText("select current_connection from rdb$database");
    q.Open();
    std::int64_t id = q.Fields(0).AsInt64();
    tr.Commit();
    return id + 1;
  }
};

class FbAdapters : public ::testing::Test {
 protected:
  // Member of the fixture, so it is constructed before and destroyed after every test body below.
  fbtest::NoEnvCredentials noEnvCredentials_;
};

}  // namespace

TEST_F(FbAdapters, DatabaseInItsOwnCharacterSetConnectsOnceAndReportsIt) {
  fbtest::TempDatabase t("UTF8");
  FIBOnCnnD adapter(t.path());
  auto& [CnnD, cn, ev] = adapter;
  AttachmentCounter counter(t);
  const std::int64_t next = counter.Next();
  cn.SetConnected(true);
  // The second call must neither attach again nor raise events: the attachment count and the
  // before/after counts stay at one.
  cn.SetConnected(true);  // already connected: nothing, no events
  ASSERT_TRUE(cn.Connected()) << (ev.errors.empty() ? "" : ev.errors[0]);
  EXPECT_EQ(CurrentConnection(cn), next) << "one attachment";
  EXPECT_EQ(ev.before, 1);
  EXPECT_EQ(ev.after, 1);
  EXPECT_TRUE(ev.errors.empty());
  // The adapter starts a transaction of its own as part of connecting.
  EXPECT_TRUE(cn.InTransaction());
  EXPECT_EQ(CnnD.DBParams().Text(), "lc_ctype=UTF8\r\npassword=tablerock\r\nuser_name=SYSDBA\r\n");
  EXPECT_EQ(cn.ConnectionOptions().DatabaseName(), t.path());
  EXPECT_EQ(cn.ConnectionOptions().UserName(), "SYSDBA");
  EXPECT_EQ(cn.ConnectionOptions().Password(), "tablerock");
  // The character set is read from the database; it matches the lc_ctype given, which is why no
  // reattach happens here.
  EXPECT_EQ(cn.IBServerOptions().DBCharSet(), "UTF8");
  EXPECT_EQ(cn.IBServerOptions().SQLDialect(), 3);
  const TIBDatabaseOptions& f = cn.IBServerOptions().IBDatabaseOptions();
  EXPECT_TRUE(Contains(f.ServerVersion, "Firebird 3.0")) << f.ServerVersion;
  EXPECT_EQ(f.ODSMajorVersion, 12);
  EXPECT_EQ(f.DBSQLDialect, 3);
  EXPECT_GT(f.PageSize, 0);
  EXPECT_GT(f.NumBuffers, 0);
  EXPECT_TRUE(Contains(cn.TestConnectInfo(), "Character set : UTF8\r\n")) << cn.TestConnectInfo();
  EXPECT_EQ(cn.DatabaseType(), dbInterBase);
  EXPECT_EQ(cn.ConnectionType(), cnFIB);

  // Disconnecting twice raises the disconnect events only once, as the two counts of 1 show.
  cn.SetConnected(false);
  cn.SetConnected(false);
  EXPECT_FALSE(CnnD.Connected());
  EXPECT_EQ(ev.beforeDis, 1);
  EXPECT_EQ(ev.afterDis, 1);
}

TEST_F(FbAdapters, DatabaseInAnotherCharacterSetIsReopenedWithIt) {
  fbtest::TempDatabase t("WIN1252");
  // The row is written by the test script with non-ASCII text, so reading it back later shows
  // which character set the reopened attachment uses.
  ASSERT_TRUE(t.RunScript("create table w (s varchar(10)); insert into w values ('Grüße');"));
  FIBOnCnnD adapter(t.path());
  auto& [CnnD, cn, ev] = adapter;
  AttachmentCounter counter(t);
  const std::int64_t next = counter.Next();
  cn.SetConnected(true);
  ASSERT_TRUE(cn.Connected()) << (ev.errors.empty() ? "" : ev.errors[0]);
  // The database's set differs from the UTF8 lc_ctype given, so the adapter attaches, learns
  // WIN1252 and attaches again.
  EXPECT_EQ(CurrentConnection(cn), next + 1) << "attached, then attached again";
  EXPECT_EQ(ev.before, 1);  // not repeated for the reconnect
  EXPECT_EQ(ev.after, 1);
  EXPECT_EQ(cn.IBServerOptions().DBCharSet(), "WIN1252");
  EXPECT_EQ(CnnD.ConnectionCharSet(), "WIN1252");
  // The component's LC_CTYPE parameter is rewritten to the database's set; that is what lets the
  // next connect below start right and attach only once.
  EXPECT_EQ(CnnD.DBParam("LC_CTYPE"), "WIN1252");
  EXPECT_TRUE(Contains(cn.TestConnectInfo(), "Character set : WIN1252\r\n"));

  auto q = cn.CreateQuery(nullptr);
  q->SQL()->SetText("select s from w");
  q->Open();
  EXPECT_EQ(q->FieldByName("S")->AsString(), "Grüße");
  q->Close();
  q.reset();

  // The next connect starts with the database's own set: no reconnect.
  cn.SetConnected(false);
  cn.SetConnected(true);
  // A connect after a disconnect raises the before and after events again, so both counts go to 2.
  EXPECT_EQ(ev.before, 2);
  EXPECT_EQ(ev.after, 2);
  EXPECT_EQ(cn.IBServerOptions().DBCharSet(), "WIN1252");
}

TEST_F(FbAdapters, ConnectFailureGoesToTheErrorEventAndLeavesTheConnectionClosed) {
  fbtest::TempDir dir;
  // The DATA folder does not exist in the temporary folder, so the attach fails with the system's
  // file error.
  FIBOnCnnD adapter(dir.file("DATA/ZEM.FDB"));
  auto& [CnnD, cn, ev] = adapter;
  cn.SetName("DBCCnnD");
  cn.SetConnected(true);
  EXPECT_FALSE(cn.Connected());
  ASSERT_EQ(ev.errors.size(), 1u);
  EXPECT_TRUE(Contains(ev.errors[0], "Cannot attach to database \"" + dir.file("DATA/ZEM.FDB")))
      << ev.errors[0];
  EXPECT_TRUE(Contains(ev.errors[0], "No such file or directory")) << ev.errors[0];
  // The message names the database but must not carry the password from the component's
  // parameters.
  EXPECT_FALSE(Contains(ev.errors[0], "tablerock"));
  EXPECT_EQ(ev.after, 0);

  // An adapter with no database component: the connect and the create each raise one error, so two
  // in all, the second with the adapter's class and name.
  TDBCConnectionFIB none;
  none.SetName("DBCX");
  Events ev2;
  ev2.Wire(none);
  none.SetConnected(true);
  EXPECT_FALSE(none.CreateDatabase());
  ASSERT_EQ(ev2.errors.size(), 2u);
  EXPECT_EQ(ev2.errors[1], "TDBCConnectionFIB(DBCX): Database not assigned.");
}

TEST_F(FbAdapters, FIBQueryRoutesByStatementKindAndBindsParametersByPosition) {
  fbtest::TempDatabase t;
  ASSERT_TRUE(t.RunScript("create table p (a integer, b varchar(10));"));
  FIBOnCnnD adapter(t.path());
  auto& [CnnD, cn, ev] = adapter;
  cn.SetConnected(true);
  ASSERT_TRUE(cn.Connected()) << (ev.errors.empty() ? "" : ev.errors[0]);
  auto base = cn.CreateQuery(nullptr);
  // The cast reaches DataSet() and Statement(), the two objects the query hands its text to.
  auto* q = dynamic_cast<TDBCFIBQuery*>(base.get());
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->Connection(), &cn);

  q->SQL()->SetText("insert into p (b, a) values (:second, :first)");
  // Parameters are listed in the order they appear in the text, not by name, and their names come
  // back upper-cased.
  ASSERT_EQ(q->Params()->Count(), 2);
  EXPECT_EQ((*q->Params())[0]->Name(), "SECOND");
  // An insert is not a select, so its text goes to the statement and the dataset's text stays
  // empty.
  EXPECT_TRUE(q->DataSet().SQL().Lines().empty());
  EXPECT_FALSE(q->Statement().SQL().Lines().empty());
  (*q->Params())[0]->SetAsString("x");
  (*q->Params())[1]->SetAsVariant(TDBCVariant{std::int64_t{7}});
  // Position 0 is :second and position 1 is :first, so this row is a = 7, b = 'x'.
  q->ExecSQL();
  // Lookup by name ignores case; the cleared parameter makes b null in the second row, a = 8.
  q->ParamByName("FIRST")->SetAsVariant(TDBCVariant{std::int64_t{8}});
  q->ParamByName("second")->Clear();
  q->ExecSQL();
  EXPECT_THROW(q->ParamByName("third"), EFbError);

  // A comment before SELECT: not a select by its first word, so the statement
  // gets it; Open still reads it through the dataset.
  q->SQL()->SetText("-- years\nselect a, b from p order by a");
  // Asking for the parameters makes the query route the text; the existing note explains why it
  // lands on the statement.
  q->Params();
  EXPECT_TRUE(q->DataSet().SQL().Lines().empty());
  q->SQL()->SetText("select a, b from p order by a");
  // A text that starts with select goes to the dataset on Prepare, and the statement's text is
  // emptied, so only one of the two ever holds it.
  q->Prepare();
  EXPECT_FALSE(q->DataSet().SQL().Lines().empty());
  EXPECT_TRUE(q->Statement().SQL().Lines().empty());
  q->Open();
  q->First();
  ASSERT_FALSE(q->Eof());
  EXPECT_EQ(q->FieldByName("A")->AsInteger(), 7);
  EXPECT_EQ(q->FieldByName("B")->AsString(), "x");
  // An integer column read as a variant holds an int64.
  EXPECT_EQ(std::get<std::int64_t>((*q->Fields())[0]->AsVariant()), 7);
  q->Next();
  EXPECT_EQ(q->FieldByName("A")->AsInt64(), 8);
  EXPECT_TRUE(q->FieldByName("B")->IsNull());
  // A null field reads as an empty variant (monostate).
  EXPECT_TRUE(std::holds_alternative<std::monostate>(q->FieldByName("B")->AsVariant()));
  q->Next();
  EXPECT_TRUE(q->Eof());
  q->Close();

  // Disconnecting commits the adapter's own transaction.
  cn.SetConnected(false);
  cn.SetConnected(true);
  // The same query object is reused after the reconnect; the count of 2 shows both inserts were
  // kept.
  q->SQL()->SetText("select count(*) from p");
  q->Open();
  EXPECT_EQ(q->Fields()->Count(), 1);
  EXPECT_EQ((*q->Fields())[0]->AsInteger(), 2);
}

TEST_F(FbAdapters, FIBCreatesDatabasesFromTheOptions) {
  fbtest::TempDir dir;
  TFbDatabase CnnD;
  TDBCConnectionFIB cn;
  cn.SetDatabase(&CnnD);
  Events ev;
  ev.Wire(cn);
  cn.ConnectionOptions().SetDatabaseName(dir.file("new.fdb"));
  cn.ConnectionOptions().SetUserName("SYSDBA");
  // The apostrophe shows the quoting: it's becomes 'it''s' in the create parameters below.
  cn.ConnectionOptions().SetPassword("it's");
  // Given in lower case; the parameters below carry it upper-cased.
  cn.IBServerOptions().SetDBCharSet("win1252");
  cn.IBServerOptions().IBDatabaseOptions().PageSize = 8192;
  ASSERT_TRUE(cn.CreateDatabase()) << (ev.errors.empty() ? "" : ev.errors[0]);
  // The options are turned into CREATE DATABASE clauses, one per CRLF-ended line, in the order
  // user, password, page size, character set.
  EXPECT_EQ(CnnD.DBParams().Text(),
            "USER 'SYSDBA'\r\nPASSWORD 'it''s'\r\nPAGE_SIZE 8192\r\nDEFAULT CHARACTER SET "
            "WIN1252\r\n");
  EXPECT_FALSE(CnnD.UseLoginPrompt());
  // Creating leaves the component connected, which is why it is closed before the file is checked.
  ASSERT_TRUE(CnnD.Connected());
  EXPECT_EQ(CnnD.DatabaseFacts().PageSize, 8192);
  CnnD.Close();
  EXPECT_TRUE(std::filesystem::exists(dir.file("new.fdb")));

  cn.ConnectionOptions().SetDatabaseName(dir.file("no/such/folder/x.fdb"));
  EXPECT_FALSE(cn.CreateDatabase());
  // Only one error in all: the successful create above raised none.
  ASSERT_EQ(ev.errors.size(), 1u);
  EXPECT_TRUE(Contains(ev.errors[0], "Cannot create database")) << ev.errors[0];
}

TEST_F(FbAdapters, FIBReconnectsInAnotherCharacterSet) {
  fbtest::TempDatabase t("UTF8");
  FIBOnCnnD adapter(t.path());
  auto& [CnnD, cn, ev] = adapter;
  cn.SetConnected(true);
  ASSERT_TRUE(cn.Connected()) << (ev.errors.empty() ? "" : ev.errors[0]);
  cn.ReConnect("NONE");
  // ReConnect rewrites the parameters, in the order user, password, lc_ctype, whatever order they
  // were given in.
  EXPECT_EQ(CnnD.DBParams().Text(), "user_name=SYSDBA\r\npassword=tablerock\r\nlc_ctype=NONE\r\n");
  EXPECT_EQ(CnnD.ConnectionCharSet(), "NONE");
  EXPECT_TRUE(cn.InTransaction());
  // An empty set keeps the parameters as they are, so the set stays NONE.
  cn.ReConnect("");  // same parameters
  EXPECT_EQ(CnnD.ConnectionCharSet(), "NONE");
  cn.ReConnect("UTF8");
  EXPECT_EQ(CnnD.ConnectionCharSet(), "UTF8");
  CnnD.SetDBName(t.dir().file("gone.fdb"));
  // A reconnect that cannot attach throws EFbError rather than going only to the error event.
  EXPECT_THROW(cn.ReConnect("UTF8"), EFbError);
}

TEST_F(FbAdapters, IBOTakesTheComponentsDialectAndCharacterSetFromTheDatabase) {
  // A WIN1252 database in dialect 1, while the component below asks for dialect 3 and UTF8.
  fbtest::TempDatabase t("WIN1252", 1);
  ASSERT_TRUE(t.RunScript("create table d (x integer); insert into d values (5);", "WIN1252"));
  // The master database component as the window sets it up.
  TFbDatabase CnnS_IBO;
  CnnS_IBO.SetName("CnnS_IBO");
  CnnS_IBO.SetDBName(t.path());
  // The IB Objects style of parameters, with spaces in the names; no password is given, and the
  // options report an empty one.
  CnnS_IBO.DBParams().SetText("USER NAME=SYSDBA\nCHARACTER SET=UTF8");
  CnnS_IBO.SetSQLDialect(3);
  TDBCConnectionIBO cn;
  cn.SetDatabase(&CnnS_IBO);
  Events ev;
  ev.Wire(cn);
  cn.SetConnected(true);
  ASSERT_TRUE(cn.Connected()) << (ev.errors.empty() ? "" : ev.errors[0]);
  EXPECT_EQ(ev.before, 1);
  EXPECT_EQ(ev.after, 1);
  EXPECT_EQ(cn.ConnectionType(), cnIBO);
  EXPECT_EQ(cn.ConnectionOptions().UserName(), "SYSDBA");
  EXPECT_EQ(cn.ConnectionOptions().Password(), "");
  // After connecting, the component's dialect follows the database's, not the 3 it was given.
  EXPECT_EQ(CnnS_IBO.SQLDialect(), 1);
  EXPECT_EQ(cn.IBServerOptions().IBDatabaseOptions().DBSQLDialect, 1);
  EXPECT_EQ(cn.IBServerOptions().DBCharSet(), "WIN1252");
  EXPECT_EQ(CnnS_IBO.ConnectionCharSet(), "WIN1252");

  auto q = cn.CreateQuery(nullptr);
  q->SQL()->SetText("select x from d where x = :x");
  // A string value for an integer comparison.
  q->ParamByName("X")->SetAsString("5");
  q->Open();
  ASSERT_FALSE(q->Eof());
  EXPECT_EQ(q->FieldByName("x")->AsInteger(), 5);
  q->Close();
  q->SQL()->SetText("insert into d values (:v)");
  (*q->Params())[0]->SetAsVariant(TDBCVariant{6.0});
  q->ExecSQL();
  EXPECT_FALSE(cn.CreateDatabase());  // not for IB Objects
  cn.SetConnected(false);
  EXPECT_FALSE(CnnS_IBO.Connected());
  EXPECT_EQ(ev.afterDis, 1);
  cn.SetConnected(true);
  q->SQL()->SetText("select count(*) from d");
  q->Open();
  // Disconnecting committed the insert, so the new attachment counts two rows.
  EXPECT_EQ((*q->Fields())[0]->AsInteger(), 2) << "the insert was committed at disconnect";
}

TEST_F(FbAdapters, AdapterForgetsADatabaseComponentThatGoes) {
  fbtest::TempDatabase t;
  TDBCConnectionFIB fib;
  TDBCConnectionIBO ibo;
  {
    // The component lives only in this block; both adapters point at it, and leaving the block
    // destroys it.
    TFbDatabase db;
    SetUpCnnD(db, t.path());
    fib.SetDatabase(&db);
    ibo.SetDatabase(&db);
    fib.SetConnected(true);
    ASSERT_TRUE(fib.Connected());
    // The IBO adapter reports connected though only the FIB adapter connected: both go by the
    // shared component.
    EXPECT_TRUE(ibo.Connected());
  }
  // Both adapters drop their pointer to the destroyed component, and the FIB adapter then reports
  // neither connected nor in a transaction.
  EXPECT_EQ(fib.Database(), nullptr);
  EXPECT_EQ(ibo.Database(), nullptr);
  EXPECT_FALSE(fib.Connected());
  EXPECT_FALSE(fib.InTransaction());
}

TEST_F(FbAdapters, RemoteTargetOnThePrivateServer) {
  auto srv = fbtest::PrivateServer();
  // Without a private server the test fails with a hint instead of running.
  ASSERT_TRUE(srv) << fbtest::NoServerHint();
  fbtest::ServerDatabase rdb(*srv, "WIN1252");
  FIBOnCnnD adapter(rdb.name());
  auto& [CnnD, cn, ev] = adapter;
  // The component's password is replaced with the server's, so the first connect succeeds.
  CnnD.SetDBParam("password", srv->password);
  cn.SetConnected(true);
  ASSERT_TRUE(cn.Connected()) << (ev.errors.empty() ? "" : ev.errors[0]);
  EXPECT_EQ(cn.IBServerOptions().DBCharSet(), "WIN1252");
  cn.SetConnected(false);

  // The window's own password is not the server's: the error names the database.
  CnnD.SetDBParam("password", "tablerock");
  cn.SetConnected(true);
  EXPECT_FALSE(cn.Connected());
  ASSERT_EQ(ev.errors.size(), 1u);
  // The error names the database being opened; the line after checks it does not carry the
  // rejected password.
  EXPECT_TRUE(Contains(ev.errors[0], rdb.name())) << ev.errors[0];
  EXPECT_TRUE(Contains(ev.errors[0], "Your user name and password are not defined"))
      << ev.errors[0];
  EXPECT_FALSE(Contains(ev.errors[0], "tablerock"));
  // The Firebird convention overrides the window's setting.
  fbtest::ScopedEnv p("ISC_PASSWORD", srv->password);
  cn.SetConnected(true);
  EXPECT_TRUE(cn.Connected());
}

namespace {

// Runs gfix on a local database (embedded); false when it fails.
bool Gfix(const std::string& args, const std::string& path) {
  // Output and errors are thrown away, so only the exit status tells success; the path is wrapped
  // in single quotes for the shell.
  const std::string cmd = "gfix -user SYSDBA " + args + " '" + path + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace

TEST_F(FbAdapters, FactsOfTheDatabaseAreReadAfterConnectingAndReported) {
  fbtest::TempDir dir;
  const std::string path = dir.file("facts.fdb");
  {
    // The creating component is in its own block, so it is destroyed before gfix works on the
    // file.
    TFbDatabase db;
    db.SetDBName(path);
    db.DBParams().SetText("user_name=SYSDBA\npage_size=4096\nset_db_charset=UTF8");
    db.CreateDatabase();
  }
  // Sweep interval 1234, asynchronous writes and 75 buffers are set first, read-only last; the
  // assertions below expect each of them.
  ASSERT_TRUE(Gfix("-h 1234", path));
  ASSERT_TRUE(Gfix("-w async", path));
  ASSERT_TRUE(Gfix("-buffers 75", path));
  ASSERT_TRUE(Gfix("-mode read_only", path));

  FIBOnCnnD adapter(path);
  auto& [CnnD, cn, ev] = adapter;
  cn.SetConnected(true);
  ASSERT_TRUE(cn.Connected()) << (ev.errors.empty() ? "" : ev.errors[0]);
  const TIBDatabaseOptions& f = cn.IBServerOptions().IBDatabaseOptions();
  EXPECT_EQ(f.ODSMajorVersion, 12);
  EXPECT_EQ(f.PageSize, 4096);
  EXPECT_EQ(f.SweepInterval, 1234);
  // Asynchronous writes read as 0; read-only reads as 1.
  EXPECT_EQ(f.ForcedWrites, 0);
  EXPECT_EQ(f.ReadOnly, 1);
  EXPECT_EQ(f.NumBuffers, 75);
  EXPECT_EQ(f.DBSQLDialect, 3);
  EXPECT_EQ(f.DBImplementationClass, 1);

  // The same facts as the database's monitoring table has them.
  auto q = cn.CreateQuery(nullptr);
  q->SQL()->SetText(
      "select mon$ods_major, mon$ods_minor, mon$page_size, mon$sweep_interval, "
      "mon$forced_writes, mon$read_only, mon$page_buffers, mon$sql_dialect from mon$database");
  q->Open();
  // In the same order as the columns of the select above, so each monitoring column is compared
  // with its fact by index.
  const std::int32_t fromMon[] = {f.ODSMajorVersion, f.ODSMinorVersion, f.PageSize,
                                  f.SweepInterval,   f.ForcedWrites,    f.ReadOnly,
                                  f.NumBuffers,      f.DBSQLDialect};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ((*q->Fields())[i]->AsInteger(), fromMon[i]) << (*q->Fields())[i]->FieldName();
  q->Close();
  q.reset();

  // The buffer line is 75 pages of 4096 bytes: 307200 bytes, shown as 300 Kb.
  EXPECT_EQ(cn.TestConnectInfo(),
            f.ServerVersion + "\r\nDatabase name : " + path +
                "\r\nCharacter set : UTF8\r\nODS version   : 12." +
                std::to_string(f.ODSMinorVersion) +
                "\r\nSQL Dialect   : 3\r\nSweep interval: 1234\r\nPage size     : 4096\r\n"
                "Read-only     : True\r\nForced writes : Off\r\n"
                "Buffers       : 75 pages (300 Kb)\r\n");
  cn.SetConnected(false);
  // Once disconnected the report is empty.
  EXPECT_EQ(cn.TestConnectInfo(), "");
}

TEST_F(FbAdapters, ConnectReopensOnceWhenTheCharacterSetOrTheDialectDiffers) {
  struct Case {
    const char* dbCharset;  // "" for a database created without one
    int dbDialect;
    const char* reads;  // the character set the catalogue gives
    int optionsDialect;
  };
  // Each case makes the adapter reattach once: no set on the database reads as NONE, not the UTF8
  // given; a UTF8 database in dialect 1 differs only in dialect from the 3 given; WIN1258 in
  // dialect 1 differs in both and still reattaches only once.
  const Case cases[] = {
      {"", 3, "NONE", 3},
      {"UTF8", 1, "UTF8", 1},
      {"WIN1258", 1, "WIN1258", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dbCharset) + " dialect " + std::to_string(c.dbDialect));
    fbtest::TempDatabase t(c.dbCharset, c.dbDialect);
    FIBOnCnnD adapter(t.path());
    auto& [CnnD, cn, ev] = adapter;
    AttachmentCounter counter(t);
    const std::int64_t next = counter.Next();
    cn.SetConnected(true);
    ASSERT_TRUE(cn.Connected()) << (ev.errors.empty() ? "" : ev.errors[0]);
    EXPECT_EQ(CurrentConnection(cn), next + 1) << "attached, then attached again";
    EXPECT_EQ(ev.before, 1);
    EXPECT_EQ(ev.after, 1);
    EXPECT_EQ(cn.IBServerOptions().DBCharSet(), c.reads);
    // The options' dialect follows the database's, as do the lc_ctype parameter and the
    // connection's set.
    EXPECT_EQ(cn.IBServerOptions().SQLDialect(), c.optionsDialect);
    EXPECT_EQ(cn.IBServerOptions().IBDatabaseOptions().DBSQLDialect, c.dbDialect);
    EXPECT_EQ(CnnD.DBParam("lc_ctype"), c.reads);
    EXPECT_EQ(CnnD.ConnectionCharSet(), c.reads);
    EXPECT_TRUE(cn.InTransaction());
    cn.SetConnected(false);
  }
}

TEST_F(FbAdapters, DisconnectWhoseCommitFailsReportsItAndStillDisconnects) {
  fbtest::TempDatabase t;
  // The commit trigger raises the exception only when the transaction's REFUSE context variable is
  // '1', so ordinary commits still pass.
  ASSERT_TRUE(
      t.RunScript("create table c (a integer);\n"
                  "create exception refused 'commit refused';\n"
                  "set term ^;\n"
                  "create trigger no_commit on transaction commit as begin\n"
                  "  if (rdb$get_context('USER_TRANSACTION', 'REFUSE') = '1') then\n"
                  "    exception refused;\n"
                  "end^\n"
                  "set term ;^"));
  for (bool ibo : {false, true}) {
    SCOPED_TRACE(ibo ? "IB Objects" : "FIBPlus");
    TFbDatabase db;
    SetUpCnnD(db, t.path());
    // Held through the common base so one loop body tests both adapters; db is declared first and
    // so outlives the adapter.
    std::unique_ptr<TDBCFbConnection> cn;
    if (ibo)
      cn = std::make_unique<TDBCConnectionIBO>();
    else
      cn = std::make_unique<TDBCConnectionFIB>();
    cn->SetDatabase(&db);
    Events ev;
    ev.Wire(*cn);
    cn->SetConnected(true);
    ASSERT_TRUE(cn->Connected()) << (ev.errors.empty() ? "" : ev.errors[0]);
    auto q = cn->CreateQuery(nullptr);
    q->SQL()->SetText("insert into c values (1)");
    q->ExecSQL();
    // Sets REFUSE in the adapter's own transaction, the one holding the insert, so the commit at
    // disconnect is refused.
    q->SQL()->SetText(
        "select rdb$set_context('USER_TRANSACTION', 'REFUSE', '1') from rdb$database");
    q->Open();
    q->Close();
    try {
      // A refused commit must come out of the disconnect as an EFbError; returning normally counts
      // as a failure.
      cn->SetConnected(false);
      ADD_FAILURE() << "a commit that fails is not reported";
    } catch (const EFbError& e) {
      EXPECT_TRUE(Contains(e.Message(), "Cannot commit")) << e.Message();
      EXPECT_TRUE(Contains(e.Message(), "commit refused")) << e.Message();
    }
    // Even with the commit refused the adapter ends disconnected, out of a transaction, with each
    // disconnect event raised once.
    EXPECT_FALSE(cn->Connected()) << "left connected after the failed commit";
    EXPECT_FALSE(cn->InTransaction());
    EXPECT_EQ(ev.beforeDis, 1);
    EXPECT_EQ(ev.afterDis, 1);

    // Nothing of the refused transaction stays; the adapter connects again.
    cn->SetConnected(true);
    ASSERT_TRUE(cn->Connected()) << (ev.errors.empty() ? "" : ev.errors.back());
    q->SQL()->SetText("select count(*) from c");
    q->Open();
    // The refused transaction was not kept, so the insert is gone and the count is 0.
    EXPECT_EQ((*q->Fields())[0]->AsInteger(), 0);
    q->Close();
    cn->SetConnected(false);
  }
}
